#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/native/net/CActor.h"

namespace vordane {

// An actor that reads HTTP/1.1 GET and POST requests and writes HTTP/1.1 responses. A request
// may arrive in any number of pieces and several may arrive in one; each complete request is
// handed to OnGet or OnPost, which a subclass supplies. A malformed request gets no answer:
// the rest of its bytes are dropped and the connection stays open. A request beyond the size
// limits below is answered with an error status and its connection closed once that is sent.
class CHttpActor : public CActor {
public:
    enum PARSE_STATE : int32_t {
        PARSE_NEW = 0,
        PARSE_METHOD = 1,
        PARSE_TARGET = 2,
        PARSE_VERSION = 3,
        PARSE_HEADERS = 4,
        PARSE_BODY = 5,
    };

    // Method, request target and version together.
    static const uint32_t kLongestRequestLine = 8192;
    // Every header line together, continuations included.
    static const uint32_t kLongestHeaders = 65536;
    static const uint32_t kLongestBody = 16u << 20;

    CHttpActor(platform::SocketHandle socket, const std::string& peerAddress);
    ~CHttpActor() override;

    // Parses the bytes; never asks to close by itself.
    bool OnReceive(const char* bytes, int32_t length) override;
    // Once a refused request's answer has gone out.
    bool WantsClose() override;

    // "200 OK", keep-alive.
    virtual void RespondOk(const char* data, uint32_t length);
    // Queues the status line, the Date, Connection ("Keep-Alive" or "close"), Content-Type
    // (text/html) and Content-Length headers, the extra headers in name order, and the data.
    virtual void WriteResponse(const std::string& status, const char* data, uint32_t length, bool keepAlive,
                               const std::map<std::string, std::string>& extraHeaders);
    // WriteResponse without extra headers.
    virtual void Respond(const std::string& status, const char* data, uint32_t length, bool keepAlive);
    // A complete GET request: the target as received, not decoded.
    virtual void OnGet(const std::string& target) = 0;
    // A complete POST request: its body of length bytes, followed by a zero byte.
    virtual void OnPost(const std::string& target, const char* body, uint32_t length) = 0;

    // Runs the request parser over the bytes; the state carries over to the next call. TRUE
    // for a malformed request (the remaining bytes are dropped).
    bool Parse(const char* bytes, int32_t length);

    // "Sun, 01 Mar 2026 9:05:03 GMT" for a time in seconds since 1970 (UTC): the hour without
    // a leading zero, as the response's Date header carries it.
    static std::string FormatDate(int64_t seconds);

protected:
    // Answers a request beyond the limits and closes the connection once that is sent.
    void Refuse(const char* status);

    int32_t m_parseState;
    std::string m_method;
    bool m_isPost;
    std::string m_target;
    std::string m_version;
    bool m_carriageReturn;
    std::string m_line;
    std::vector<std::string> m_headerLines;
    // Lower-cased names to values.
    std::map<std::string, std::string> m_headers;
    uint32_t m_contentLength;
    uint32_t m_bodyReceived;
    std::vector<std::pair<std::unique_ptr<char[]>, uint32_t>> m_bodyChunks;
    // Header bytes of the request so far.
    uint32_t m_headerBytes;
    bool m_closing;

private:
    void ClearRequest();
    // The collected header lines as names and values.
    void BuildHeaders();
    // Appends a line that ended to the header lines; TRUE once the empty line ended them.
    bool TakeHeaderLine();
    // A body byte count from the content-length header; TRUE when there is none.
    bool ReadContentLength();
    void DeliverBody();
};

} // namespace vordane
