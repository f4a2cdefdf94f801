/*
 * Checks CFile, a file handle opened by name whose Open returns false on success and whose Read,
 * Seek, Tell, GetSize and Close report failure as 0 bytes or -1. Each test gets a fresh temporary
 * directory holding four small files written in SetUp. TearDown clears the platform base
 * directory, so a test that sets it cannot change how later tests map names. Clone(true) holders
 * share one stream and its position, and the tests count the process's open descriptors to check
 * that only the last holder closes it. CFileFactory is checked to hand out distinct, closed files.
 */
#include "classes/common/file/CFile.h"
#include "classes/common/file/CFileFactory.h"
#include "platform/os/Path.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using vordane::CFile;
using vordane::CFileFactory;

namespace fs = std::filesystem;

namespace {

// Sixteen bytes, so GetSize on digits.bin is 16 and the byte at offset n is the n-th character
// here.
const std::string kDigits = "0123456789abcdef";

class CFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Write("digits.bin", kDigits);
        Write("other.bin", "XYZ");
        Write("empty.bin", "");
        Write("sub/Mixed.Case", "mixed");
    }

    void TearDown() override
    {
        // An empty string resets the base directory, which
        // OpenMapsScriptNamesUnderTheBaseDirectory sets for its own lookups.
        vordane::platform::SetBaseDirectory(std::string());
    }

    void Write(const std::string& name, const std::string& bytes) { m_temp.Write(name, bytes); }
    std::string PathOf(const std::string& name) const { return m_temp.PathOf(name); }

    // Reads up to size bytes and shrinks the buffer to the count Read returns. A short read near
    // the end of a file yields fewer characters, and a read at the end yields an empty string.
    static std::string ReadAll(CFile& file, uint32_t size = 64)
    {
        std::string buffer(size, '\0');
        buffer.resize(file.Read(&buffer[0], size));
        return buffer;
    }

    vordane::test::TempDir m_temp{"file"};
    // Built after m_temp because members initialise in declaration order, and m_temp must already
    // exist to report its path.
    const fs::path m_dir{m_temp.Path()};
};

// Streams currently open in this process, as the kernel sees them.
size_t CountOpenDescriptors()
{
    size_t count = 0;
    // Each entry of /proc/self/fd is one descriptor. The tests only compare a count with an
    // earlier count, so any descriptor held by this listing itself appears in both and cancels
    // out.
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

} // namespace

TEST_F(CFileTest, ReadsSeeksAndTells)
{
    CFile file;
    const std::string path = PathOf("digits.bin");
    ASSERT_FALSE(file.Open(path.c_str()));
    EXPECT_EQ(file.GetName(), path);
    EXPECT_EQ(ReadAll(file, 4), "0123");
    EXPECT_EQ(file.Tell(), 4);

    // Whence 1 moves from the current position: 4 + 2 = 6, so the next two bytes are "67".
    EXPECT_EQ(file.Seek(2, 1), 0);
    EXPECT_EQ(ReadAll(file, 2), "67");
    // Whence 2 counts from the end: 16 - 3 = 13, the offset of 'd'.
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(ReadAll(file), "def");  // short read at the end is no error
    EXPECT_EQ(ReadAll(file), "");
    // Whence 0 is absolute. After reading "1" the position is 2, which the two failed seeks below
    // must keep.
    EXPECT_EQ(file.Seek(1, 0), 0);
    EXPECT_EQ(ReadAll(file, 1), "1");

    // A failed seek leaves the position alone.
    EXPECT_NE(file.Seek(-5, 0), 0);
    // 3 is not a valid origin, so this seek fails just like the one before the file's start.
    EXPECT_NE(file.Seek(0, 3), 0);
    EXPECT_EQ(file.Tell(), 2);
    // A null buffer reads nothing and returns 0.
    EXPECT_EQ(file.Read(nullptr, 4), 0u);
}

TEST_F(CFileTest, GetSizeKeepsThePosition)
{
    CFile file;
    ASSERT_FALSE(file.Open(PathOf("digits.bin").c_str()));
    // 16 is the end of the file and still a valid position. GetSize must restore each of these
    // positions after measuring.
    for (int32_t position : {0, 7, 16}) {
        ASSERT_EQ(file.Seek(position, 0), 0);
        EXPECT_EQ(file.GetSize(), 16);
        EXPECT_EQ(file.Tell(), position);
    }
    // Opening the empty file on the same object replaces digits.bin.
    ASSERT_FALSE(file.Open(PathOf("empty.bin").c_str()));
    EXPECT_EQ(file.GetSize(), 0);
}

TEST_F(CFileTest, ClosedFileOperationsFail)
{
    CFile fresh;
    CFile closed;
    ASSERT_FALSE(closed.Open(PathOf("digits.bin").c_str()));
    EXPECT_EQ(closed.Close(), 0);
    CFile failed;
    ASSERT_FALSE(failed.Open(PathOf("digits.bin").c_str()));
    // A failed Open on an open file leaves it closed rather than still holding digits.bin, so all
    // three objects end in the same state.
    EXPECT_TRUE(failed.Open(PathOf("missing.bin").c_str()));

    // Never opened, closed, and closed by a failed Open must behave alike: every operation fails
    // and the name is empty.
    for (CFile* file : {&fresh, &closed, &failed}) {
        char buffer[4];
        EXPECT_EQ(file->Read(buffer, sizeof buffer), 0u);
        EXPECT_EQ(file->Seek(0, 0), -1);
        EXPECT_EQ(file->Tell(), -1);
        EXPECT_EQ(file->GetSize(), -1);
        EXPECT_EQ(file->Close(), -1);
        EXPECT_EQ(file->GetName(), "");
    }
}

TEST_F(CFileTest, OpenFailures)
{
    CFile file;
    EXPECT_TRUE(file.Open(nullptr));
    EXPECT_TRUE(file.Open(""));
    EXPECT_TRUE(file.Open(PathOf("missing.bin").c_str()));
    // sub holds Mixed.Case, so it exists, but as a directory, which Open refuses.
    EXPECT_TRUE(file.Open(PathOf("sub").c_str()));  // a directory is not a file
    EXPECT_EQ(file.Tell(), -1);
}

TEST_F(CFileTest, OpenReplacesTheOpenFile)
{
    CFile file;
    ASSERT_FALSE(file.Open(PathOf("digits.bin").c_str()));
    ReadAll(file, 5);
    ASSERT_FALSE(file.Open(PathOf("other.bin").c_str()));
    EXPECT_EQ(file.GetName(), PathOf("other.bin"));
    // The new file starts at position 0, although the old one had been read to 5.
    EXPECT_EQ(file.Tell(), 0);
    EXPECT_EQ(ReadAll(file), "XYZ");
}

TEST_F(CFileTest, OpenMapsScriptNamesUnderTheBaseDirectory)
{
    vordane::platform::SetBaseDirectory(m_dir.string());
    CFile file;
    // The backslash separator and the differing case still reach sub/Mixed.Case, which SetUp
    // wrote.
    ASSERT_FALSE(file.Open("SUB\\mixed.case"));
    EXPECT_EQ(file.GetName(), "SUB\\mixed.case");  // the name as the script gave it
    EXPECT_EQ(ReadAll(file), "mixed");
}

TEST_F(CFileTest, CloneWithoutStateIsClosed)
{
    CFile file;
    ASSERT_FALSE(file.Open(PathOf("digits.bin").c_str()));
    std::unique_ptr<CFile> copy(file.Clone(false));
    // The copy holds no stream, while the original keeps its own stream at position 0.
    EXPECT_EQ(copy->GetName(), "");
    EXPECT_EQ(copy->Tell(), -1);
    EXPECT_EQ(copy->Close(), -1);
    EXPECT_EQ(ReadAll(file, 3), "012");
}

TEST_F(CFileTest, CloneSharesTheStreamAndItsPosition)
{
    CFile file;
    ASSERT_FALSE(file.Open(PathOf("digits.bin").c_str()));
    ReadAll(file, 2);
    std::unique_ptr<CFile> copy(file.Clone(true));
    EXPECT_EQ(copy->GetName(), file.GetName());
    EXPECT_EQ(copy->Tell(), 2);
    EXPECT_EQ(ReadAll(*copy, 3), "234");
    // Both holders see one position: the copy started at 2, and after its three-byte read the
    // original is at 2 + 3 = 5.
    EXPECT_EQ(file.Tell(), 5);
    EXPECT_EQ(ReadAll(file, 1), "5");
}

TEST_F(CFileTest, SharedStreamIsClosedOnceByItsLastHolder)
{
    const size_t before = CountOpenDescriptors();
    {
        auto file = std::make_unique<CFile>();
        ASSERT_FALSE(file->Open(PathOf("digits.bin").c_str()));
        std::unique_ptr<CFile> copy(file->Clone(true));
        std::unique_ptr<CFile> copyOfCopy(copy->Clone(true));
        // Three holders but only one more descriptor: cloning with state shares the stream instead
        // of opening the file again.
        EXPECT_EQ(CountOpenDescriptors(), before + 1);

        // Closing one holder drops only its share: the others keep reading.
        EXPECT_EQ(file->Close(), 0);
        EXPECT_EQ(file->GetName(), "");
        EXPECT_EQ(file->Close(), -1);
        // copy reads the shared stream from offset 0, since nothing has been read from it yet.
        EXPECT_EQ(ReadAll(*copy, 2), "01");

        // Reopening a holder takes a stream of its own and leaves the shared one alone.
        ASSERT_FALSE(copy->Open(PathOf("other.bin").c_str()));
        // copyOfCopy continues at the shared position 2 left by copy's earlier read. Reopening
        // copy did not move it.
        EXPECT_EQ(ReadAll(*copyOfCopy, 2), "23");
        EXPECT_EQ(ReadAll(*copy), "XYZ");

        file.reset();
        copy.reset();
        // The descriptor copy opened for other.bin went away with copy, and the shared one remains
        // for copyOfCopy.
        EXPECT_EQ(CountOpenDescriptors(), before + 1);
        EXPECT_EQ(copyOfCopy->Close(), 0);  // the last holder really closes
        EXPECT_EQ(CountOpenDescriptors(), before);
    }
    {
        CFile file;
        ASSERT_FALSE(file.Open(PathOf("digits.bin").c_str()));
        std::unique_ptr<CFile> copy(file.Clone(true));
        copy.reset();  // destroying a holder closes nothing while another remains
        EXPECT_EQ(ReadAll(file, 1), "0");
    }
    // Leaving the block destroyed the last holder, and its destructor closed the stream.
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST_F(CFileTest, FactoryMakesNewClosedFiles)
{
    CFileFactory factory;
    std::shared_ptr<CFile> first = factory.Create();
    std::shared_ptr<CFile> second = factory.Create();
    ASSERT_NE(first, nullptr);
    // Two calls give two distinct objects, and opening the first leaves the second closed.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Tell(), -1);
    ASSERT_FALSE(first->Open(PathOf("other.bin").c_str()));
    EXPECT_EQ(second->Tell(), -1);
}
