/*
 * Checks how CHttpSocket reads responses through ScriptedHttpSocket, which feeds queued byte
 * pieces to the parser; Drive reports whether it failed and whether a response completed. A table
 * of cases is run whole, one byte at a time and in seven-byte pieces, so every split point must
 * give the same result. Further tests cover header case and folding, several responses on one
 * connection, partial arrival, the memory cap on chunked bodies and how Location values resolve.
 * The DownloadTest fixture gives each download test a fresh temporary directory and checks that
 * only a complete body replaces the target file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/Folder.h"
#include "platform/os/Path.h"
#include "tests/native_net/ScriptedHttpSocket.h"

namespace vordane {
namespace {

using test::ScriptedHttpSocket;
using test::SplitEvery;

// One scripted response and the outcome expected of it; status and body are checked only when
// error is 0.
struct ParseCase {
    const char* name;
    std::string response;
    int32_t error;  // 0: the response completes
    int32_t status;
    std::string body;
};

// Status line shared by most cases; the rest of each response is appended to it.
const std::string kOk = "HTTP/1.1 200 OK\r\n";

// Headers of a real server can be long; a block of a hundred 500-byte lines stays within the cap.
std::string ManyHeaders()
{
    // Each line is "X-Field-<n>: " plus 480 'v' plus CR LF, 493 or 494 bytes; with n from 0 to 99
    // the block comes to just under 50,000 bytes, all of which must be accepted.
    std::string lines;
    for (int n = 0; n < 100; ++n) {
        lines += "X-Field-" + std::to_string(n) + ": " + std::string(480, 'v') + "\r\n";
    }
    return lines;
}

// Every response whole, one byte per receive, and in pieces of seven bytes.
const ParseCase kCases[] = {
    {"length", kOk + "Content-Length: 5\r\n\r\nhello", 0, 200, "hello"},
    {"length zero", kOk + "Content-Length: 0\r\n\r\n", 0, 200, ""},
    {"length not a number", kOk + "Content-Length: many\r\n\r\n", 0, 200, ""},
    {"length negative", kOk + "Content-Length: -4\r\n\r\n", 0, 200, ""},
    {"error status", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone", 0, 404, "gone"},
    {"length wins over chunks", kOk + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", 0, 200, "abc"},
    {"chunked", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0, 200, "hello"},
    {"chunks with extensions", kOk + "Transfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
     0, 200, "abc0123456789"},
    {"last chunk without its line end", kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n", 0, 200, "hi"},
    {"no space in the status line", "HTTP/1.1\r\nX:y\r\n\r\n", CHttpSocket::ERROR_STATUS_LINE, 0, ""},
    {"empty header name", kOk + ": value\r\nContent-Length: 0\r\n\r\n", CHttpSocket::ERROR_HEADER_NAME, 0, ""},
    {"lone CR in a header", kOk + "X-A: a\rb\r\nContent-Length: 0\r\n\r\n", CHttpSocket::ERROR_HEADER_LINE, 0, ""},
    {"other transfer encoding", kOk + "Transfer-Encoding: gzip\r\n\r\n", CHttpSocket::ERROR_TRANSFER_ENCODING, 0, ""},
    {"no body length", kOk + "Connection: close\r\n\r\nbody", CHttpSocket::ERROR_NO_BODY_LENGTH, 0, ""},
    // The peer closing early is an error wherever the response stands.
    {"closed mid-body", kOk + "Content-Length: 10\r\n\r\nhello", CHttpSocket::ERROR_CLOSED, 0, ""},
    {"closed mid-chunk", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel", CHttpSocket::ERROR_CLOSED, 0, ""},
    {"closed before the last chunk", kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
     CHttpSocket::ERROR_CLOSED, 0, ""},
    {"closed in the headers", kOk + "Content-Len", CHttpSocket::ERROR_CLOSED, 0, ""},
    {"closed before anything", "", CHttpSocket::ERROR_CLOSED, 0, ""},
    // What a server can make the client keep is capped.
    {"long headers within the cap", kOk + ManyHeaders() + "Content-Length: 2\r\n\r\nok", 0, 200, "ok"},
    {"a header block past the cap",
     kOk + "X-Big: " + std::string(CHttpSocket::kMaxHeaderBlock, 'a') + "\r\nContent-Length: 2\r\n\r\nok",
     CHttpSocket::ERROR_HEADER_TOO_LONG, 0, ""},
    {"a chunk-size line past the cap",
     kOk + "Transfer-Encoding: chunked\r\n\r\n5;" + std::string(CHttpSocket::kMaxChunkSizeLine, 'x') +
         "\r\nhello\r\n0\r\n\r\n",
     CHttpSocket::ERROR_CHUNK_LINE_LONG, 0, ""},
    {"a body length past the memory cap",
     kOk + "Content-Length: " + std::to_string(CHttpSocket::kMaxBodyInMemory + 1) + "\r\n\r\nabc",
     CHttpSocket::ERROR_STORE_WHOLE, 0, ""},
};

TEST(CHttpSocketParseTest, ResponsesParseWholeOrInPiecesAlike)
{
    for (const ParseCase& c : kCases) {
        // The first size exceeds the response's length, so the response arrives as one piece; the
        // +1 also keeps the size above zero for the empty response.
        for (size_t pieceSize : {c.response.size() + 1, size_t(1), size_t(7)}) {
            ScriptedHttpSocket socket;
            socket.pieces = SplitEvery(c.response, pieceSize);
            std::string body;
            // Starts at -1 so the final check proves Drive wrote the length, even for an empty
            // body where 0 is expected.
            int32_t length = -1;
            bool complete = false;
            // Drive returns true on failure; complete tells whether a whole response was taken.
            const bool failed = socket.Drive(body, length, complete);
            // Names both the case and the piece size, so a failure message shows which split
            // broke.
            const std::string label = std::string(c.name) + ", pieces of " + std::to_string(pieceSize);
            // For error cases only the code is checked; status and body are not looked at after a
            // failure.
            if (c.error != 0) {
                EXPECT_TRUE(failed) << label;
                EXPECT_EQ(socket.GetErrorCode(), c.error) << label;
                continue;
            }
            // ASSERT here ends the whole test at the first failing run, since the later checks
            // need a complete response.
            ASSERT_FALSE(failed) << label << ": error " << socket.GetErrorCode();
            ASSERT_TRUE(complete) << label;
            EXPECT_EQ(socket.GetStatusCode(), c.status) << label;
            EXPECT_EQ(body, c.body) << label;
            // The reported length equals the body's size, e.g. 13 for "abc0123456789" in the
            // chunk-extension case.
            EXPECT_EQ(length, static_cast<int32_t>(c.body.size())) << label;
        }
    }
}

TEST(CHttpSocketParseTest, HeaderNamesIgnoreCaseAndRepeatedOrFoldedValuesJoin)
{
    const struct {
        const char* headers;
        const char* body;
    } cases[] = {
        {"CONTENT-LENGTH: 3\r\n", "abc"},
        // Repeated: the values joined without a separator, "1" and "0" making ten.
        {"Content-Length: 1\r\ncontent-length: 0\r\n", "abcdefghij"},
        // Folded onto a following line that starts with blanks.
        {"Content-Length:\t\r\n \t2\r\n", "ab"},
    };
    for (const auto& c : cases) {
        ScriptedHttpSocket socket;
        // The bytes offered after the headers are always sixteen letters, so the body taken shows
        // which Content-Length the parser settled on: 3, 10 or 2.
        socket.pieces = {kOk + c.headers + "\r\nabcdefghijklmnop"};
        std::string body;
        int32_t length = 0;
        bool complete = false;
        ASSERT_FALSE(socket.Drive(body, length, complete)) << c.headers;
        ASSERT_TRUE(complete) << c.headers;
        EXPECT_EQ(body, c.body);
    }
}

TEST(CHttpSocketParseTest, ResponsesFollowingEachOtherOnOneConnectionKeepTheirBytes)
{
    // Three responses back to back: a chunked "one", then "two" and "three" by Content-Length, the
    // last with status 201.
    const std::string both = kOk + "Transfer-Encoding: chunked\r\n\r\n3\r\none\r\n0\r\n\r\n" + kOk +
                             "Content-Length: 3\r\n\r\ntwo" + "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nthree";
    // Whole, byte by byte and in five-byte pieces, so a single piece can hold the end of one
    // response and the start of the next.
    for (size_t pieceSize : {both.size(), size_t(1), size_t(5)}) {
        ScriptedHttpSocket socket;
        socket.pieces = SplitEvery(both, pieceSize);
        // Each Drive on the same socket takes exactly the next response; bytes that arrived beyond
        // it must be kept for the following call.
        for (const char* expected : {"one", "two", "three"}) {
            std::string body;
            int32_t length = 0;
            bool complete = false;
            ASSERT_FALSE(socket.Drive(body, length, complete)) << expected << " " << pieceSize;
            ASSERT_TRUE(complete) << expected << " " << pieceSize;
            EXPECT_EQ(body, expected) << pieceSize;
        }
        // The status code is that of the last response taken.
        EXPECT_EQ(socket.GetStatusCode(), 201);
    }
}

TEST(CHttpSocketParseTest, NothingArrivedYetIsNotAFailure)
{
    ScriptedHttpSocket socket;
    // keepOpen leaves the scripted connection open once its pieces run out, so running dry is not
    // taken as a close.
    socket.keepOpen = true;
    socket.pieces = {kOk + "Content-Len"};
    std::string body;
    int32_t length = 0;
    // Starts true so the check below shows Drive cleared it.
    bool complete = true;
    // With the headers cut off mid-name, Drive returns without failing and without a response.
    EXPECT_FALSE(socket.Drive(body, length, complete));
    EXPECT_FALSE(complete);
    // The rest of the header arrives in a later piece; the parser resumes where it stopped and
    // completes.
    socket.pieces = {"gth: 2\r\n\r\nok"};
    ASSERT_FALSE(socket.Drive(body, length, complete));
    ASSERT_TRUE(complete);
    EXPECT_EQ(body, "ok");
}

TEST(CHttpSocketParseTest, AChunkedBodyEndsAtTheMemoryCap)
{
    // Chunks of a mebibyte, one more than the cap holds, then the last chunk.
    const std::string data(1 << 20, 'd');
    ScriptedHttpSocket socket;
    socket.pieces.push_back(kOk + "Transfer-Encoding: chunked\r\n\r\n");
    // Chunks are added while the stored total is at most kMaxBodyInMemory, so their data adds up
    // to more than the cap. Each size line "100000" is hex for 1,048,576, the length of data.
    for (int32_t stored = 0; stored <= CHttpSocket::kMaxBodyInMemory; stored += static_cast<int32_t>(data.size())) {
        socket.pieces.push_back("100000\r\n" + data + "\r\n");
    }
    socket.pieces.push_back("0\r\n\r\n");
    std::string body;
    int32_t length = 0;
    bool complete = false;
    // Drive fails with ERROR_STORE_CHUNK_END before the last chunk is reached, and no response
    // completes.
    EXPECT_TRUE(socket.Drive(body, length, complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(socket.GetErrorCode(), CHttpSocket::ERROR_STORE_CHUNK_END);
}

TEST(CHttpSocketParseTest, LocationsResolveAgainstTheRequest)
{
    // The scripted socket stands for "127.0.0.1:80" and sent nothing, so its request path is "/".
    const struct {
        const char* location;
        const char* followed;  // "" when the answer is handed back as it is
    } cases[] = {
        {"http://example.com:8080/a/../b?c=1", "example.com:8080 /b?c=1"},
        {"HTTP://example.com", "example.com:80 /"},
        {"//other.example/x", "other.example:80 /x"},
        {"/rooted/./p", "127.0.0.1:80 /rooted/p"},
        {"relative", "127.0.0.1:80 /relative"},
        {"https://example.com/", ""},
        {"ftp://example.com/", ""},
        {"http://example.com:99999/", ""},
        {"http://example.com:65616/", ""}, // never wrapped into port 80
        {"http://example.com:0/", ""},
    };
    for (const auto& c : cases) {
        ScriptedHttpSocket socket;
        // keepOpen keeps the connection open, so a followed redirect leaves Drive waiting instead
        // of failing on a close.
        socket.keepOpen = true;
        // The 4-byte body "move" is what comes back when the Location is not followed.
        socket.pieces = {"HTTP/1.1 302 Found\r\nLocation: " + std::string(c.location) +
                         "\r\nContent-Length: 4\r\n\r\nmove"};
        std::string body;
        int32_t length = 0;
        bool complete = false;
        ASSERT_FALSE(socket.Drive(body, length, complete)) << c.location;
        // An empty followed string marks a Location that must not be followed: another scheme, a
        // port above 65535, or port 0. Port 65616 is 65536 + 80, so cutting it to 16 bits would
        // give port 80.
        if (c.followed[0] == '\0') {
            EXPECT_TRUE(socket.redirects.empty()) << c.location;
            EXPECT_TRUE(complete) << c.location;
            EXPECT_EQ(body, "move") << c.location;
        } else {
            ASSERT_EQ(socket.redirects.size(), 1u) << c.location;
            // Each redirect is recorded as "host:port path", with dot segments removed, as
            // "/a/../b" becomes "/b".
            EXPECT_EQ(socket.redirects[0], c.followed);
            EXPECT_FALSE(complete) << c.location;  // the next server's answer is awaited
        }
    }
}

// Download mode writes into a fresh directory.
class DownloadTest : public ::testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the directory; on
    // failure ASSERT_NE ends the test before m_directory is set.
    void SetUp() override
    {
        char pattern[] = "/tmp/vordane-download-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_directory = pattern;
    }

    // Removes the directory with everything a test left in it.
    void TearDown() override { std::filesystem::remove_all(m_directory); }

    // The place of a name below the directory; not open when its folder is missing.
    platform::FilePlace Place(const std::string& name) const
    {
        platform::FilePlace place;
        // The place is returned whether or not it opened; the test with a missing folder relies on
        // that.
        platform::OpenPlaceBelow(m_directory, name, false, place);
        return place;
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(m_directory + "/" + name); }

    std::string Read(const std::string& name) const
    {
        // Opened in binary mode so NUL and CR LF bytes come back unchanged; a missing file reads
        // as an empty string.
        std::ifstream in(m_directory + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Path of the fresh directory made in SetUp.
    std::string m_directory;
};

TEST_F(DownloadTest, TheBodyGoesToTheFileWhichHoldsItWhole)
{
    ScriptedHttpSocket socket;
    // In download mode the body goes to got.bin instead of the string passed to Drive.
    socket.SetDownloadFile(Place("got.bin"));
    // The two-argument constructor keeps all six bytes, including the NUL and the CR LF, which the
    // chunk size 6 counts.
    const std::string payload("a\0b\r\nc", 6);
    // Three-byte pieces split the payload across receives.
    socket.pieces = SplitEvery(kOk + "Transfer-Encoding: chunked\r\n\r\n6\r\n" + payload + "\r\n0\r\n\r\n", 3);
    std::string body;
    int32_t length = 0;
    bool complete = false;
    ASSERT_FALSE(socket.Drive(body, length, complete));
    ASSERT_TRUE(complete);
    EXPECT_EQ(body, "");  // no buffer in download mode
    // length still reports the 6 bytes written, though body stays empty.
    EXPECT_EQ(length, 6);
    EXPECT_EQ(Read("got.bin"), payload);
}

TEST_F(DownloadTest, OnlyAWholeBodyTakesTheFilesPlace)
{
    const struct {
        const char* what;
        std::deque<std::string> pieces;
        bool keepOpen; // the socket is dropped half-way, as a cancelled request's is
        int32_t error; // 0: the body is whole
    } cases[] = {
        {"whole", {kOk + "Content-Length: 3\r\n\r\n", "new"}, false, 0},
        {"whole in chunks", {kOk + "Transfer-Encoding: chunked\r\n\r\n2\r\nne\r\n", "1\r\nw\r\n0\r\n\r\n"}, false, 0},
        {"empty", {kOk + "Content-Length: 0\r\n\r\n"}, false, CHttpSocket::ERROR_NO_DOWNLOAD},
        {"cut short", {kOk + "Content-Length: 100000\r\n\r\n", "0123456789"}, false, CHttpSocket::ERROR_CLOSED},
        {"a broken chunk after a good one",
         {kOk + "Transfer-Encoding: chunked\r\n\r\n3\r\nnew\r\n",
          "5;" + std::string(CHttpSocket::kMaxChunkSizeLine, 'x')},
         false,
         CHttpSocket::ERROR_CHUNK_LINE_LONG},
        {"abandoned half-way", {kOk + "Content-Length: 100\r\n\r\nsome"}, true, 0},
    };
    for (const auto& c : cases) {
        // Each case is run over an existing "old" file and with none, to check both what gets
        // replaced and what is left.
        for (const bool hadFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (hadFile ? " over an old file" : " with no old file"));
            // Recreating the directory gives every run an empty start.
            std::filesystem::remove_all(m_directory);
            std::filesystem::create_directory(m_directory);
            if (hadFile) {
                std::ofstream(m_directory + "/got.bin", std::ios::binary) << "old";
            }
            // Held by unique_ptr so the abandoned case can destroy the socket mid-body.
            auto socket = std::make_unique<ScriptedHttpSocket>();
            socket->SetDownloadFile(Place("got.bin"));
            socket->pieces = c.pieces;
            socket->keepOpen = c.keepOpen;
            std::string body;
            int32_t length = 0;
            bool complete = false;
            const bool failed = socket->Drive(body, length, complete);
            // A body counts as whole only when the connection was not left open and no error was
            // expected; the abandoned case has neither an error nor a completion.
            const bool whole = !c.keepOpen && c.error == 0;
            EXPECT_EQ(failed, c.error != 0);
            EXPECT_EQ(complete, whole);
            if (c.error != 0) {
                EXPECT_EQ(socket->GetErrorCode(), c.error);
            }
            // While the body is still arriving, got.bin is as it was; destroying the socket then
            // must leave no trace.
            if (c.keepOpen) {
                EXPECT_EQ(hadFile, Exists("got.bin")) << "nothing takes the file's place while the body arrives";
                socket.reset();
            }
            // Lists the whole directory, so any leftover beside got.bin fails the check below.
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_directory)) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, (hadFile || whole ? std::vector<std::string>{"got.bin"} : std::vector<std::string>()))
                << "what was there stays, and nothing is left beside it";
            // A whole body replaces any old content; otherwise an old file keeps "old".
            if (whole) {
                EXPECT_EQ(Read("got.bin"), "new");
            } else if (hadFile) {
                EXPECT_EQ(Read("got.bin"), "old");
            }
        }
    }
}

TEST_F(DownloadTest, AFileThatCannotBeMadeFailsTheBody)
{
    ScriptedHttpSocket socket;
    // The folder named does not exist, so no file can be opened there.
    socket.SetDownloadFile(Place("no such directory/x.bin"));
    socket.pieces = {kOk + "Content-Length: 4\r\n\r\n", "data"};
    std::string body;
    int32_t length = 0;
    bool complete = false;
    // Drive fails with ERROR_STORE_WHOLE once the body cannot be stored.
    EXPECT_TRUE(socket.Drive(body, length, complete));
    EXPECT_EQ(socket.GetErrorCode(), CHttpSocket::ERROR_STORE_WHOLE);
}

} // namespace
} // namespace vordane
