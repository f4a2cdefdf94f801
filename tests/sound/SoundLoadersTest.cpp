/*
 * Checks how CSoundLoaders picks a loader for a file name. The loader that lists the name's
 * extension goes first, then every registered loader in registration order until one decodes the
 * file. A name with no file behind it is retried with each listed extension added.
 * RecordingFactory logs each name that is opened, and SpyLoader logs each file offered to a
 * loader, so the tests can compare both orders. LoadFile, AddLoader and Load return false on
 * success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"
#include "classes/common/file/CFileFactory.h"
#include "classes/common/sound/CSoundLoaders.h"
#include "classes/common/sound/CVorbis.h"
#include "classes/common/sound/CVorbisLoader.h"
#include "classes/common/sound/CWave.h"
#include "classes/common/sound/CWaveLoader.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/sound/SoundWriters.h"

namespace vordane {
namespace {

using soundtest::GameDir;

// Plain files that log every name they are asked to open.
class RecordingFile : public CFile {
public:
    explicit RecordingFile(std::vector<std::string>& log) : m_log(log) {}
    bool Open(const char* path) override
    {
        m_log.push_back(path);
        return CFile::Open(path);
    }

private:
    std::vector<std::string>& m_log;
};

class RecordingFactory : public CFileFactory {
public:
    // Every file the factory makes writes into the factory's own opened log, which is mutable
    // because Create is const.
    std::shared_ptr<CFile> Create() const override { return std::make_shared<RecordingFile>(opened); }
    mutable std::vector<std::string> opened;
};

// Wraps a real loader and logs which file names it was offered.
class SpyLoader : public ISoundLoader {
public:
    SpyLoader(std::shared_ptr<ISoundLoader> inner, std::string tag, std::vector<std::string>& log)
        : m_inner(std::move(inner)), m_tag(std::move(tag)), m_log(log)
    {
    }
    void GetExtensions(std::vector<std::string>& extensions) override { m_inner->GetExtensions(extensions); }
    // Logs "tag:name" before passing the file on, so a loader offered the same file twice appears
    // twice.
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override
    {
        m_log.push_back(m_tag + ":" + file->GetName());
        return m_inner->Load(sound, file);
    }

private:
    std::shared_ptr<ISoundLoader> m_inner;
    std::string m_tag;
    std::vector<std::string>& m_log;
};

class SoundLoadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = std::make_shared<RecordingFactory>();
        m_loaders = std::make_shared<CSoundLoaders>(m_factory);
        // Ogg is registered before wav, which sets the order of the fallback tries and of the
        // extensions added to a missing name.
        ASSERT_FALSE(m_loaders->AddLoader(std::make_shared<SpyLoader>(std::make_shared<CVorbisLoader>(), "ogg", m_tries)));
        ASSERT_FALSE(m_loaders->AddLoader(std::make_shared<SpyLoader>(std::make_shared<CWaveLoader>(), "wav", m_tries)));
        m_wave = test::MakeWave(8000, 8, 1, {0x80, 0x90, 0xA0});
        m_ogg = test::EncodeOgg(8000, 1, test::Sine(8000, 1, 800, 200));
    }
    // Clears both logs, then loads name; found says whether a sound must come back, so LoadFile
    // must return its opposite.
    void Expect(const std::string& name, bool found, const std::vector<std::string>& opened,
                const std::vector<std::string>& tries)
    {
        SCOPED_TRACE(name);
        m_factory->opened.clear();
        m_tries.clear();
        std::shared_ptr<ISound> sound;
        EXPECT_EQ(m_loaders->LoadFile(sound, name), !found);
        EXPECT_EQ(sound != nullptr, found);
        EXPECT_EQ(m_factory->opened, opened);
        EXPECT_EQ(m_tries, tries);
    }

    GameDir m_dir;
    std::shared_ptr<RecordingFactory> m_factory;
    std::shared_ptr<CSoundLoaders> m_loaders;
    std::vector<std::string> m_tries;
    std::vector<uint8_t> m_wave;
    std::vector<uint8_t> m_ogg;
};

TEST_F(SoundLoadersTest, TheExtensionChoosesTheLoaderFirstAndEveryLoaderGetsItsChance)
{
    m_dir.Write("se.WAV", m_wave);
    m_dir.Write("se2.Wav", m_wave);
    m_dir.Write("mislabelled.ogg", m_wave);
    m_dir.Write("music.wav", m_ogg);

    Expect("se.WAV", true, {"se.WAV"}, {"wav:se.WAV"});
    // "Wav" is listed by no loader: every loader is tried on the file, in order.
    Expect("se2.Wav", true, {"se2.Wav"}, {"ogg:se2.Wav", "wav:se2.Wav"});
    // Contents decide when the extension lies; each attempt reads from the file's start.
    Expect("mislabelled.ogg", true, {"mislabelled.ogg"},
           {"ogg:mislabelled.ogg", "ogg:mislabelled.ogg", "wav:mislabelled.ogg"});
    // Wav, chosen by extension, fails on ogg data; the fallback tries ogg first and stops at that
    // success, so wav is not tried again.
    Expect("music.wav", true, {"music.wav"}, {"wav:music.wav", "ogg:music.wav"});
}

TEST_F(SoundLoadersTest, ANameWithoutItsFileIsTriedWithEveryExtensionInOrder)
{
    // No file opens under any of the five names, so no loader is offered anything; the extensions
    // come in the order the loaders list them.
    Expect("voice01", false, {"voice01", "voice01.ogg", "voice01.OGG", "voice01.wav", "voice01.WAV"}, {});

    // Loose files are found whatever their letter case, so the first name of the kind finds it.
    m_dir.Write("voice02.WAV", m_wave);
    Expect("voice02", true, {"voice02", "voice02.ogg", "voice02.OGG", "voice02.wav"}, {"wav:voice02.wav"});

    m_dir.Write("bgm.OGG", m_ogg);
    Expect("bgm", true, {"bgm", "bgm.ogg"}, {"ogg:bgm.ogg"});

    // Nothing decodes: every way is tried, and the answer is a failure.
    m_dir.Write("junk.wav", {'n', 'o', 'i', 's', 'e'});
    // Wav by extension, then ogg and wav in registration order, all fail. The names with an
    // extension added are tried next, but no such file exists.
    Expect("junk.wav", false, {"junk.wav", "junk.wav.ogg", "junk.wav.OGG", "junk.wav.wav", "junk.wav.WAV"},
           {"wav:junk.wav", "ogg:junk.wav", "wav:junk.wav"});
}

TEST_F(SoundLoadersTest, LoadersAreRegisteredOnceAndTheLoadersMakeTheirOwnKind)
{
    // A null loader is refused with true.
    EXPECT_TRUE(m_loaders->AddLoader(nullptr));
    auto wave = std::make_shared<CWaveLoader>();
    CSoundLoaders loaders(std::make_shared<CFileFactory>());
    EXPECT_FALSE(loaders.AddLoader(wave));
    EXPECT_FALSE(loaders.AddLoader(wave));
    EXPECT_FALSE(loaders.AddLoader(std::make_shared<CVorbisLoader>()));
    std::vector<std::string> extensions{"keep"};
    loaders.GetExtensions(extensions);
    wave->GetExtensions(extensions);
    CVorbisLoader().GetExtensions(extensions);
    // The entry already in the vector is kept at its head, and after the three calls each
    // extension appears once.
    EXPECT_EQ(extensions, (std::vector<std::string>{"keep", "wav", "WAV", "ogg", "OGG"}));

    m_dir.Write("a.wav", m_wave);
    m_dir.Write("b.ogg", m_ogg);
    std::shared_ptr<ISound> sound;
    ASSERT_FALSE(loaders.LoadFile(sound, "a.wav"));
    EXPECT_NE(dynamic_cast<CWave*>(sound.get()), nullptr);
    ASSERT_FALSE(loaders.LoadFile(sound, "b"));
    EXPECT_NE(dynamic_cast<CVorbis*>(sound.get()), nullptr);

    // A loader that fails leaves no sound behind.
    auto file = std::make_shared<CFile>();
    // CFile::Open, like the loaders, returns false on success.
    ASSERT_FALSE(file->Open("a.wav"));
    // The Vorbis loader fails on wave data and resets the sound, which until then held the CVorbis
    // loaded above.
    EXPECT_TRUE(CVorbisLoader().Load(sound, file));
    EXPECT_EQ(sound, nullptr);
    EXPECT_TRUE(loaders.Load(sound, nullptr));
}

} // namespace
} // namespace vordane
