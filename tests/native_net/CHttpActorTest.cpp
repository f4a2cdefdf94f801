// The request parser and the response writer of CHttpActor, driven without a socket: every
// receive is handed to the actor as the server would hand it.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "classes/native/net/CHttpActor.h"

namespace vordane {
namespace {

class RecordingHttpActor : public CHttpActor {
public:
    // No socket is needed, because bytes are handed straight to OnReceive.
    RecordingHttpActor() : CHttpActor(platform::kNoSocket, "127.0.0.1") {}

    // "GET <target>" or "POST <target> <body>", in the order the requests completed.
    std::vector<std::string> requests;
    // Stays true only while every body handed to OnPost had a zero byte right after its length.
    bool bodiesTerminated = true;

    void OnGet(const std::string& target) override { requests.push_back("GET " + target); }
    void OnPost(const std::string& target, const char* body, uint32_t length) override
    {
        requests.push_back("POST " + target + " " + std::string(body, length));
        // Reads one byte past the body, relying on the actor terminating its body buffer.
        bodiesTerminated = bodiesTerminated && body[length] == '\0';
    }

    // One receive, zero-terminated as the actor's receive buffer is.
    void Receive(const std::string& bytes)
    {
        std::vector<char> buffer(bytes.begin(), bytes.end());
        buffer.push_back('\0');
        // The length excludes the appended zero, as it does for a real receive buffer.
        OnReceive(buffer.data(), static_cast<int32_t>(bytes.size()));
    }

    std::string Output() const
    {
        std::string text;
        // Each queued entry pairs a buffer with its length, and the pieces are joined in queue
        // order.
        for (const auto& buffer : m_sendQueue) {
            text.append(buffer.first.get(), static_cast<size_t>(buffer.second));
        }
        return text;
    }
    void DropOutput() { m_sendQueue.clear(); }
    // The headers the actor parsed for the last request.
    const std::map<std::string, std::string>& Headers() const { return m_headers; }
};

TEST(HttpActorParseTest, RequestsCompleteWhereverTheirBytesAreSplit)
{
    struct Case {
        const char* name;
        std::vector<std::string> receives;
        // Requests completed after each receive, in total.
        std::vector<std::vector<std::string>> after;
    };
    // Each case's "after" lists every request completed so far, not just the new ones. A target
    // split across receives is joined, so "/var/s.engine" plus "version" becomes one target. A
    // lower-case method is reported upper-cased. After a PUT or a lone carriage return, the
    // connection yields no more requests. A zero byte ends that receive, but inside a body it is
    // kept. In the two cases built from explicit lengths, 39 and 42 are the byte counts including
    // the embedded zero.
    const Case cases[] = {
        {"a GET in three receives is answered once, after its empty line",
         {"GET /var/s.engine", "version HTTP/1.1\r\nHost: a\r", "\n\r\n"},
         {{}, {}, {"GET /var/s.engineversion"}}},
        {"two GETs in one receive, in order",
         {"GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nX: y\r\n\r\n"},
         {{"GET /a", "GET /b"}}},
        {"a carriage return and its line feed in different receives",
         {"GET /a HTTP/1.1\r", "\n\r", "\n"},
         {{}, {}, {"GET /a"}}},
        {"the method in lower case", {"get /lower HTTP/1.1\r\n\r\n"}, {{"GET /lower"}}},
        {"a PUT is never answered, nor is what follows it on the connection",
         {"PUT /a HTTP/1.1\r\n\r\n", "GET /b HTTP/1.1\r\n\r\n"},
         {{}, {}}},
        {"a carriage return without its line feed", {"GET /a HTTP/1.1\rX\n\r\n"}, {{}}},
        {"a zero byte ends the receive",
         {std::string("GET /a HTTP/1.1\r\n\r\n\0GET /b HTTP/1.1\r\n\r\n", 39), "GET /c HTTP/1.1\r\n\r\n"},
         {{"GET /a"}, {"GET /a", "GET /c"}}},
        {"a POST without Content-Length", {"POST /lua/f HTTP/1.1\r\n\r\nbody"}, {{}}},
        {"a POST of Content-Length 0", {"POST /lua/f HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}, {{"POST /lua/f "}}},
        {"a body over several receives",
         {"POST /p HTTP/1.1\r\ncontent-length: 10\r\n\r\n012", "3456", "789"},
         {{}, {}, {"POST /p 0123456789"}}},
        {"bytes beyond the body start the next request",
         {"POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nabcdeGET", " /n HTTP/1.1\r\n\r\n"},
         {{"POST /p abcde"}, {"POST /p abcde", "GET /n"}}},
        {"zero bytes inside a body are body bytes",
         {std::string("POST /z HTTP/1.1\r\nContent-Length: 3\r\n\r\na\0b", 42)},
         {{std::string("POST /z a\0b", 11)}}},
    };
    // A fresh actor for each case, so no parser state carries over.
    for (const Case& c : cases) {
        RecordingHttpActor actor;
        for (size_t i = 0; i < c.receives.size(); ++i) {
            actor.Receive(c.receives[i]);
            EXPECT_EQ(actor.requests, c.after[i]) << c.name << ", after receive " << i;
        }
        EXPECT_TRUE(actor.bodiesTerminated) << c.name;
        EXPECT_TRUE(actor.Output().empty()) << c.name << ": the parser itself answers nothing";
        // None of these requests asks for the connection to close.
        EXPECT_FALSE(actor.WantsClose()) << c.name;
    }
}

TEST(HttpActorParseTest, HeaderNamesAreLowerCasedAndContinuationLinesJoined)
{
    RecordingHttpActor actor;
    // The continuation line " b" is joined onto X-A without its leading space, giving "ab". The
    // tab and space before Host's value are stripped. A line without a colon is kept under its
    // whole lower-cased text, with the original text as its value. For X-Twice, the later line
    // wins.
    actor.Receive("GET / HTTP/1.1\r\nX-A: a\r\n b\r\nHOST:\t localhost:1\r\nNoColon \r\nX-Twice: 1\r\n"
                  "x-twice: 2\r\n\r\n");
    ASSERT_EQ(actor.requests.size(), 1u);
    const std::map<std::string, std::string> expected = {
        {"x-a", "ab"}, {"host", "localhost:1"}, {"nocolon ", "NoColon "}, {"x-twice", "2"}};
    EXPECT_EQ(actor.Headers(), expected);
}

TEST(HttpActorParseTest, RequestsBeyondTheLimitsAreAnsweredAndTheirConnectionClosed)
{
    const std::string longTarget(CHttpActor::kLongestRequestLine, 'a');
    // One header line longer than the headers limit allows.
    const std::string header = "X: " + std::string(CHttpActor::kLongestHeaders, 'h') + "\r\n";
    struct Case {
        std::string request;
        const char* status; // nullptr: within the limits
    };
    // The third request stays 20 bytes under the request-line limit and must pass. 16777217 is one
    // more than 2^24. The twenty-digit length is above any 64-bit value, yet it still gets 413 and
    // is not read as a small number.
    const Case cases[] = {
        {"GET /" + longTarget + " HTTP/1.1\r\n\r\n", "414 URI Too Long"},
        // Without any line end the request line never ends: the limit ends it.
        {"GET /" + longTarget + longTarget, "414 URI Too Long"},
        {"GET /" + longTarget.substr(0, CHttpActor::kLongestRequestLine - 20) + " HTTP/1.1\r\n\r\n", nullptr},
        {"GET / HTTP/1.1\r\n" + header + "\r\n", "431 Request Header Fields Too Large"},
        {"GET / HTTP/1.1\r\nX: a\r\n" + std::string(3000, ' ') + std::string(CHttpActor::kLongestHeaders, 'c'),
         "431 Request Header Fields Too Large"},
        {"POST / HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n", "413 Payload Too Large"},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", "413 Payload Too Large"},
    };
    for (const Case& c : cases) {
        RecordingHttpActor actor;
        // In receives of the actor's size, as they arrive.
        for (size_t at = 0; at < c.request.size(); at += CActor::kReceiveSize) {
            // Splits the request into receive-sized chunks, so a limit is met in the middle of a
            // chunk as it would be over a socket.
            actor.Receive(c.request.substr(at, CActor::kReceiveSize));
        }
        if (c.status == nullptr) {
            EXPECT_EQ(actor.requests.size(), 1u);
            EXPECT_FALSE(actor.WantsClose());
            continue;
        }
        EXPECT_TRUE(actor.requests.empty()) << c.status;
        // rfind with position 0 only matches at the start, so this checks that the output begins
        // with the status line.
        EXPECT_EQ(actor.Output().rfind(std::string("HTTP/1.1 ") + c.status + "\r\n", 0), 0u) << actor.Output();
        EXPECT_NE(actor.Output().find("\r\nConnection: close\r\n"), std::string::npos);
        // The actor must not ask to close while its error answer is still waiting to be sent.
        EXPECT_FALSE(actor.WantsClose()) << "not before the answer has gone out";
        actor.DropOutput();
        // With the answer dropped from the queue, a further request is not parsed and the actor
        // now asks to close.
        actor.Receive("GET / HTTP/1.1\r\n\r\n");
        EXPECT_TRUE(actor.requests.empty()) << "nothing more is read on the connection";
        EXPECT_TRUE(actor.WantsClose());
    }
}

TEST(HttpActorResponseTest, TheResponseCarriesItsHeadersAndTheData)
{
    const std::string date = "[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2} GMT";
    RecordingHttpActor actor;
    // RespondOk keeps the connection alive and sends the data as text/html with its length.
    actor.RespondOk("hi", 2);
    EXPECT_TRUE(std::regex_match(actor.Output(),
                                 std::regex("HTTP/1\\.1 200 OK\r\nDate: " + date +
                                            "\r\nConnection: Keep-Alive\r\nContent-Type: text/html\r\n"
                                            "Content-Length: 2\r\n\r\nhi")))
        << actor.Output();

    actor.DropOutput();
    // The false argument turns the connection header into close. Extra headers come out sorted by
    // name, so X-A precedes X-B even though it was passed second.
    actor.WriteResponse("404 Not Found", "", 0, false, {{"X-B", "2"}, {"X-A", "1"}});
    EXPECT_TRUE(std::regex_match(actor.Output(),
                                 std::regex("HTTP/1\\.1 404 Not Found\r\nDate: " + date +
                                            "\r\nConnection: close\r\nContent-Type: text/html\r\n"
                                            "Content-Length: 0\r\nX-A: 1\r\nX-B: 2\r\n\r\n")))
        << actor.Output();
}

TEST(HttpActorResponseTest, TheDateIsInTheResponsesOwnForm)
{
    // The hour is not zero-padded ("9:05:03"). The cases cover the epoch, a second before it, leap
    // days in 2024 and 2000, and the first day of 2100.
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {1772355903, "Sun, 01 Mar 2026 9:05:03 GMT"},  {0, "Thu, 01 Jan 1970 0:00:00 GMT"},
        {1709251199, "Thu, 29 Feb 2024 23:59:59 GMT"}, {951782400, "Tue, 29 Feb 2000 0:00:00 GMT"},
        {-1, "Wed, 31 Dec 1969 23:59:59 GMT"},         {4102444800, "Fri, 01 Jan 2100 0:00:00 GMT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CHttpActor::FormatDate(c.seconds), c.text) << c.seconds;
    }
}

} // namespace
} // namespace vordane
