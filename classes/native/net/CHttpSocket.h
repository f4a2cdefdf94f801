#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/native/net/CClientSocket.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"

namespace vordane {

// An HTTP/1.1 client over the client socket: GET and POST requests with a fixed set of headers
// plus the caller's, and a response parser fed as bytes arrive (status line, headers,
// redirects of GET requests, a body delimited by Content-Length or sent in chunks). The body
// is handed back in memory or written to a download file. Plain TCP only.
class CHttpSocket : public CClientSocket {
public:
    // Failures of the exchange, beside those of the socket.
    enum HTTP_ERROR_CODE : int32_t {
        ERROR_REQUEST_TEXT = 108,      // a CR or LF in the request line or a header
        ERROR_CLOSED = 160,            // the connection closed before the response was complete
        ERROR_STATUS_LINE = 231,       // the status line is not ended by CR LF
        ERROR_HEADER_NAME = 251,       // a header line has an empty name
        ERROR_HEADER_LINE = 265,       // a header line is not ended by CR LF
        ERROR_HEADER_TOO_LONG = 268,   // the header block passed kMaxHeaderBlock
        ERROR_TRANSFER_ENCODING = 319, // "transfer-encoding" is not "chunked"
        ERROR_NO_BODY_LENGTH = 328,    // neither "content-length" nor "transfer-encoding"
        ERROR_STORE_PART = 349,        // a known-length body cannot be stored
        ERROR_STORE_WHOLE = 364,
        ERROR_STORE_CHUNK = 442,       // a chunk cannot be stored
        ERROR_CHUNK_LINE_LONG = 447,   // a chunk-size line passed kMaxChunkSizeLine
        ERROR_STORE_CHUNK_END = 456,
        ERROR_NO_DOWNLOAD = 500,       // download mode, but the body was empty
    };

    enum PARSE_STATE : int32_t {
        PARSE_NOT_STARTED = 0,
        PARSE_HEADER = 1,
        PARSE_BODY = 2,
        PARSE_CHUNKS = 3,
        PARSE_COMPLETE = 4,
    };

    static const char* const kUserAgent;
    // Redirects followed for one request; the answer to the next one is handed back as it is.
    static const int32_t kMaxRedirects = 10;
    // Without a byte going out or coming in for this long, an exchange fails.
    static const uint32_t kDefaultTimeout = 30000;
    // What a server can make the client keep. A response that passes one fails: the header
    // block (status line and headers), one chunk-size line with its extensions, and a body
    // handed back in memory (the store errors; a body of a larger Content-Length fails at once).
    // A body written to a download file has no cap here.
    static const int32_t kMaxHeaderBlock = 64 * 1024;
    static const int32_t kMaxChunkSizeLine = 4 * 1024;
    static const int32_t kMaxBodyInMemory = 64 * 1024 * 1024;

    // Port 0 means 80.
    CHttpSocket(const std::string& host, uint16_t port);
    // Deletes an incomplete download, then closes the connection.
    ~CHttpSocket() override;

    // Replaces the caller's request headers (written in name order).
    void SetRequestHeaders(const std::map<std::string, std::string>& headers);
    // The next response's body goes to the file in this place instead of memory. It is written
    // beside the file in the place's folder, held since the caller checked it, from the first
    // body byte on, and takes the file's place only once the response is whole: a response cut
    // short, failed, abandoned or timed out leaves the old file (or none) as it was. A place
    // that is not open fails the body.
    void SetDownloadFile(platform::FilePlace place);
    // The time without progress after which FlushRequest and ReceiveResponse fail (0: none).
    void SetExchangeTimeout(uint32_t milliseconds) { m_exchangeTimeout = milliseconds; }

    // Builds the request and sends it (CClientSocket::Send). No body (null) means GET, a body
    // POST. TRUE ON FAILURE, also for a CR or LF in the path, the host or a header.
    bool Request(const std::string& path, const char* body, int32_t length);
    bool Get(const std::string& path) { return Request(path, nullptr, 0); }
    // Flush of the queued request that fails with ERROR_SEND_TIMEOUT once nothing has gone out
    // for the exchange time-out. TRUE ON FAILURE.
    bool FlushRequest();
    // Parses what has arrived, receiving once when the parser needs input. When the response
    // is complete, complete is set and the body handed over: in memory mode a new buffer with a
    // zero byte after the body, in download mode no buffer and the file's size. TRUE ON
    // FAILURE (the parser is then reset).
    bool ReceiveResponse(std::unique_ptr<char[]>& body, int32_t& length, bool& complete);
    // The whole exchange, polling in 1 ms sleeps (non-blocking from here on); it fails after
    // kBlockingExchangeDeadline in all. TRUE ON FAILURE.
    bool RequestSync(const std::string& path, const char* body, int32_t length, std::unique_ptr<char[]>& response,
                     int32_t& responseLength);
    bool GetSync(const std::string& path, std::unique_ptr<char[]>& response, int32_t& responseLength)
    {
        return RequestSync(path, nullptr, 0, response, responseLength);
    }
    bool PostSync(const std::string& path, const char* body, int32_t length, std::unique_ptr<char[]>& response,
                  int32_t& responseLength)
    {
        return RequestSync(path, body != nullptr ? body : "", length, response, responseLength);
    }

    // The status of the last response; 0 before any.
    int32_t GetStatusCode() const { return m_statusCode; }

protected:
    // One received chunk for the parser (CClientSocket::Receive); closed when the peer has
    // closed the connection. TRUE ON FAILURE.
    virtual bool ReceiveInput(std::unique_ptr<char[]>& buffer, int32_t& length, bool& closed);
    // Frees the received buffers (all but the newest when keeping the current input), abandons
    // an unfinished download file, and starts the next response.
    void Reset(bool keepInput);
    // Stores body bytes in memory or the download file. TRUE ON FAILURE.
    bool WriteBody(const char* bytes, int32_t length);
    // Sends the GET of a redirect to its server (the parser is already reset for the new
    // response); the following calls parse that response. TRUE ON FAILURE.
    virtual bool FollowRedirect(const std::string& host, uint16_t port, const std::string& path);

private:
    enum HEADER_RESULT {
        HEADER_DONE,
        HEADER_FAILED,
        HEADER_REDIRECTED,
    };

    bool SendRequest(const std::string& path, const char* body, int32_t length);
    HEADER_RESULT ParseHeaderBlock();
    // The server and path to follow a Location to; false when it is not to be followed.
    bool ResolveLocation(const std::string& location, std::string& host, uint16_t& port, std::string& path) const;
    bool HasTimedOut() const;
    void ConsumeInput(int32_t count);
    // Sets the error, resets the parser; always true.
    bool FailResponse(int32_t code);

    std::map<std::string, std::string> m_requestHeaders;
    std::string m_userAgent;
    bool m_lastRequestWasPost;
    int32_t m_parseState;
    bool m_needInput;
    const char* m_input;
    int32_t m_inputLength;
    std::deque<std::unique_ptr<char[]>> m_receivedBuffers;
    std::string m_headerText;
    int32_t m_headerEndCounter;
    int32_t m_statusCode;
    std::map<std::string, std::string> m_responseHeaders;
    int32_t m_contentLength;
    int32_t m_bodyReceived;
    uint32_t m_chunkRemaining;
    std::string m_chunkSizeLine;
    // Download mode: the body goes to the file in m_download.
    bool m_downloading;
    platform::FilePlace m_download;
    // The body bytes of the current response (memory mode), copied as they arrive so that no
    // received buffer outlives the input it holds.
    std::string m_body;
    // The download being written, from its first body byte until it is committed or abandoned.
    std::unique_ptr<platform::AtomicFileWriter> m_downloadWriter;

    // Bytes of CR LF still to skip after a chunk's data.
    int32_t m_chunkEndToSkip;
    // Body bytes stored for the current response.
    int64_t m_bodyStored;
    // The path and query of the request in flight, for relative locations.
    std::string m_requestPath;
    int32_t m_redirects;
    uint32_t m_exchangeTimeout;
    uint32_t m_lastProgress;
};

} // namespace vordane
