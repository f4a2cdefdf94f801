/*
 * Checks the order in which CImageLoaders finds a file and offers it to decoders. A fake file
 * factory opens names from an in-memory map. Recording decoders log each offer together with the
 * file's position. Each recording decoder reads three bytes before it answers, so an offer that
 * does not start at position 0 shows that the file was not rewound between decoders. Results
 * follow the convention that true means failure. The last two tests use the real PNG and JPEG
 * decoders on streams built by the test writers.
 */
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "classes/common/graphics/CSurface.h"
#include "classes/common/image/CImageLoaders.h"
#include "classes/common/image/CJpg.h"
#include "classes/common/image/CPng.h"
#include "tests/image/ImageWriters.h"
#include "tests/image/MemoryFile.h"

namespace vordane {
namespace {

using test::CMemoryFile;

// Files by exact name, opened from memory.
class CFakeFiles : public CFileFactory {
public:
    class CFakeFile : public CMemoryFile {
    public:
        explicit CFakeFile(const CFakeFiles* owner) : CMemoryFile({}), m_owner(owner) {}
        // Returns true when the name is not in the owner's map. On a match it copies the stored
        // bytes under this file at position 0 and returns false.
        bool Open(const char* name) override
        {
            const auto found = m_owner->files.find(name);
            if (found == m_owner->files.end())
                return true;
            Assign(found->second, name);
            return false;
        }

    private:
        // Non-owning pointer back to the factory, so names added to its map after Create are still
        // found; the factory has to outlive every file it made.
        const CFakeFiles* m_owner;
    };

    // Each call gives a new unopened file bound to this factory; bytes arrive only when Open finds
    // the name.
    std::shared_ptr<CFile> Create() const override { return std::make_shared<CFakeFile>(this); }

    // Names must match exactly, with no case folding, so bg.PNG and bg.Png are different entries.
    std::map<std::string, std::vector<uint8_t>> files;
};

// Writes "tag:file@position" for every file it is offered, reads a little (so a missing
// rewind would show in the next entry) and accepts only the files it is told to.
class CRecordingLoader : public IImageLoader {
public:
    CRecordingLoader(std::string tag, std::vector<std::string> extensions,
                     std::vector<std::string>* log)
        : m_tag(std::move(tag)), m_extensions(std::move(extensions)), m_log(log)
    {
    }
    void GetExtensions(std::vector<std::string>& extensions) override
    {
        extensions = m_extensions;
    }
    // Logs before reading, so the logged position is wherever the loader left the file. It then
    // moves three bytes and reports failure (true) unless this exact name is in accepts.
    bool Decode(std::shared_ptr<ISurface>, std::shared_ptr<CFile> file) override
    {
        m_log->push_back(m_tag + ":" + file->GetName() + "@" + std::to_string(file->Tell()));
        uint8_t skipped[3];
        file->Read(skipped, sizeof skipped);
        return accepts.count(file->GetName()) == 0;
    }

    // Names this decoder succeeds on; an empty set means it refuses every file.
    std::set<std::string> accepts;

private:
    std::string m_tag;
    std::vector<std::string> m_extensions;
    // Log owned by the fixture and shared by all three decoders, so offers across decoders land in
    // one ordered list.
    std::vector<std::string>* m_log;
};

class ImageLoadersSearch : public ::testing::Test {
protected:
    // Members initialise in declaration order: log exists before the decoders take its address,
    // and files exists before loaders is built from it. Registering png, jpg, psd sets the order
    // the tests expect whenever every decoder is tried.
    ImageLoadersSearch()
        : files(std::make_shared<CFakeFiles>()),
          loaders(files),
          png(std::make_shared<CRecordingLoader>(
              "P", std::vector<std::string>{"png", "PNG"}, &log)),
          jpg(std::make_shared<CRecordingLoader>(
              "J", std::vector<std::string>{"jpg", "jpeg", "JPG", "JPEG"}, &log)),
          psd(std::make_shared<CRecordingLoader>(
              "S", std::vector<std::string>{"psd", "PSD"}, &log))
    {
        loaders.Register(png);
        loaders.Register(jpg);
        loaders.Register(psd);
    }

    std::vector<std::string> log;
    std::shared_ptr<CFakeFiles> files;
    CImageLoaders loaders;
    std::shared_ptr<CRecordingLoader> png, jpg, psd;
};

// One search: which files exist, the single name png and jpg each accept, the name asked for,
// whether Load fails, and the offers expected in order.
struct SearchCase {
    const char* what;
    std::vector<std::string> present;
    const char* pngAccepts;
    const char* jpgAccepts;
    const char* name;
    bool fails;
    std::vector<std::string> log;
};

TEST_F(ImageLoadersSearch, TriesNamesAndDecodersInOrder)
{
    // Trace of "png name holding jpeg data": the .png extension sends bg.png to png first, which
    // refuses. Then every decoder is tried from the first, so png gets it again and jpg accepts,
    // giving P, P, J, each at position 0. In "nothing decodes", jpg gets x.jpg by extension, then
    // P, J, S follow in registration order.
    const SearchCase cases[] = {
        {"no extension: png before jpg", {"bg.png", "bg.jpg"}, "bg.png", "bg.jpg", "bg", false,
         {"P:bg.png@0"}},
        {"upper-case extension goes to its decoder", {"bg.PNG"}, "bg.PNG", "", "bg.PNG", false,
         {"P:bg.PNG@0"}},
        {"unknown extension: every decoder from the start", {"bg.Png"}, "", "bg.Png", "bg.Png",
         false, {"P:bg.Png@0", "J:bg.Png@0"}},
        {"png name holding jpeg data", {"bg.png"}, "", "bg.png", "bg.png", false,
         {"P:bg.png@0", "P:bg.png@0", "J:bg.png@0"}},
        {"missing file found with an extension appended", {"a.jpg.png"}, "a.jpg.png", "", "a.jpg",
         false, {"P:a.jpg.png@0"}},
        {"jpeg decoder for .jpg appended", {"a.jpg"}, "", "a.jpg", "a", false, {"J:a.jpg@0"}},
        {"nothing decodes", {"x.jpg"}, "", "", "x.jpg", true,
         {"J:x.jpg@0", "P:x.jpg@0", "J:x.jpg@0", "S:x.jpg@0"}},
        {"nothing exists", {}, "", "", "gone", true, {}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        files->files.clear();
        for (const std::string& name : c.present)
            files->files[name] = std::vector<uint8_t>(8, 0x11);
        // psd keeps its default empty set, so in these cases it never accepts.
        png->accepts = {c.pngAccepts};
        jpg->accepts = {c.jpgAccepts};
        EXPECT_EQ(c.fails, loaders.Load(std::make_shared<CSurface>(), c.name));
        EXPECT_EQ(c.log, log);
    }
}

TEST_F(ImageLoadersSearch, DecodeOffersTheFileToEveryDecoderFromItsStart)
{
    auto file = std::make_shared<CMemoryFile>(std::vector<uint8_t>(16, 0), "f");
    // Starting at offset 5 shows that Decode rewinds before the first decoder too, not only
    // between decoders.
    file->Seek(5, 0);
    psd->accepts = {"f"};
    EXPECT_FALSE(loaders.Decode(std::make_shared<CSurface>(), file));
    EXPECT_EQ((std::vector<std::string>{"P:f@0", "J:f@0", "S:f@0"}), log);
}

TEST_F(ImageLoadersSearch, RegisterRefusesEmptyAndKeepsOneEntryPerDecoder)
{
    // Null is refused with true. After the repeat registration below, one Decode must still log
    // exactly one offer per decoder.
    EXPECT_TRUE(loaders.Register(nullptr));
    EXPECT_FALSE(loaders.Register(png));  // already there: not an error, not a second entry
    auto file = std::make_shared<CMemoryFile>(std::vector<uint8_t>(4, 0), "f");
    EXPECT_TRUE(loaders.Decode(std::make_shared<CSurface>(), file));
    EXPECT_EQ((std::vector<std::string>{"P:f@0", "J:f@0", "S:f@0"}), log);
}

TEST(ImageLoaders, WithoutDecodersNothingLoads)
{
    auto files = std::make_shared<CFakeFiles>();
    // A valid 1x1 PNG, so both failures below come from having no decoder rather than from bad
    // data.
    files->files["bg.png"] = test::WritePng(test::SPngPicture{});
    CImageLoaders loaders(files);
    EXPECT_TRUE(loaders.Load(std::make_shared<CSurface>(), "bg.png"));
    EXPECT_TRUE(loaders.Decode(std::make_shared<CSurface>(),
                               std::make_shared<CMemoryFile>(files->files["bg.png"])));
}

TEST(ImageLoaders, RealDecodersFindJpegDataBehindAPngName)
{
    auto files = std::make_shared<CFakeFiles>();
    // JPEG bytes under a .png name: the PNG decoder is tried first and has to refuse before the
    // JPEG decoder gets the file.
    files->files["bg.png"] = test::SolidJpeg(8, 8, 0, 0, 255);
    files->files["fg.png"] = test::WritePng(test::SPngPicture{});
    CImageLoaders loaders(files);
    loaders.Register(std::make_shared<CPng>());
    loaders.Register(std::make_shared<CJpg>());

    auto surface = std::make_shared<CSurface>();
    ASSERT_FALSE(loaders.Load(surface, "bg.png"));
    EXPECT_EQ(ISurface::PIXEL_BITS_24, surface->GetPixelBits());
    EXPECT_EQ(8, surface->GetWidth());
    // fg is found as fg.png; the default SPngPicture is 1x1, so the width changes from the
    // previous 8.
    ASSERT_FALSE(loaders.Load(surface, "fg"));
    EXPECT_EQ(1, surface->GetWidth());
}

} // namespace
} // namespace vordane
