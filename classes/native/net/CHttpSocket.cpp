/*
 * Sends HTTP/1.1 GET and POST requests over a client socket and reads each response piece by piece
 * as ReceiveResponse is polled, with RequestSync doing that polling until a deadline. Request
 * builds the request text and queues it. ReceiveResponse then pushes out any bytes still pending
 * and takes one received buffer at a time. It scans for the blank line that ends the headers,
 * parses them, and follows redirects for requests that are not POST. It copies the body, sized by
 * Content-Length or sent in chunks, into memory or into a download file through an atomic writer.
 * Most bool methods return true on failure after recording an error, and Reset clears per-response
 * state, either dropping all input or keeping the unread rest of the current buffer for the next
 * response on the same connection.
 */
#include "classes/native/net/CHttpSocket.h"

#include <cstring>
#include <limits>
#include <utility>

#include "classes/common/net/CUrl.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text/NumberText.h"
#include "platform/clock/Clock.h"
#include "platform/os/Folder.h"

namespace vordane {

namespace {

// The four bytes that end a header block; m_headerEndCounter counts how many of them are still to
// be matched, so 4 means none yet.
const char kHeaderEnd[] = {'\r', '\n', '\r', '\n'};

bool HoldsLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Only these statuses are followed as redirects; any other status, with or without a location
// header, is delivered as the response.
bool IsRedirect(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307;
}

} // namespace

const char* const CHttpSocket::kUserAgent = "CHttpSocket/1.0 (Windows) Vordane Framework";
// Namespace-scope definitions of the in-class constants, which the language needs whenever one of
// them is odr-used, for example bound to a const reference.
const int32_t CHttpSocket::kMaxRedirects;
const uint32_t CHttpSocket::kDefaultTimeout;
const int32_t CHttpSocket::kMaxHeaderBlock;
const int32_t CHttpSocket::kMaxChunkSizeLine;
const int32_t CHttpSocket::kMaxBodyInMemory;

// A port of 0 selects 80. The timeout clock starts at construction and is restarted by each
// request and each bit of progress.
CHttpSocket::CHttpSocket(const std::string& host, uint16_t port)
    : CClientSocket(host, port == 0 ? 80 : port),
      m_userAgent(kUserAgent),
      m_lastRequestWasPost(false),
      m_parseState(PARSE_NOT_STARTED),
      m_needInput(true),
      m_input(nullptr),
      m_inputLength(0),
      m_headerEndCounter(4),
      m_statusCode(0),
      m_contentLength(0),
      m_bodyReceived(0),
      m_chunkRemaining(0),
      m_downloading(false),
      m_chunkEndToSkip(0),
      m_bodyStored(0),
      m_redirects(0),
      m_exchangeTimeout(kDefaultTimeout),
      m_lastProgress(platform::NowMilliseconds())
{
}

CHttpSocket::~CHttpSocket()
{
    // Releases buffered input and any open download writer without calling Commit.
    Reset(false);
}

void CHttpSocket::SetRequestHeaders(const std::map<std::string, std::string>& headers)
{
    m_requestHeaders = headers;
}

void CHttpSocket::SetDownloadFile(platform::FilePlace place)
{
    m_download = std::move(place);
    // Stays set across failed exchanges and is cleared only once a download response completes.
    m_downloading = true;
}

bool CHttpSocket::Request(const std::string& path, const char* body, int32_t length)
{
    // Redirects call SendRequest directly, so the count grows across one chain and is cleared only
    // here, at a new request.
    m_redirects = 0;
    return SendRequest(path, body, length);
}

bool CHttpSocket::SendRequest(const std::string& requestPath, const char* body, int32_t length)
{
    // A path without a leading slash gets one, so "index.html" becomes "/index.html" and ""
    // becomes "/".
    const std::string path = (!requestPath.empty() && requestPath[0] == '/') ? requestPath : "/" + requestPath;
    // A line break would end the request line or a header early and let the rest pass for
    // headers or a request of its own.
    bool refused = HoldsLineBreak(path) || HoldsLineBreak(m_host);
    std::string extra;
    // Once refused is true the || skips the remaining checks; the text built then is discarded.
    for (const auto& header : m_requestHeaders) {
        refused = refused || HoldsLineBreak(header.first) || HoldsLineBreak(header.second);
        extra += header.first + ": " + header.second + "\r\n";
    }
    if (refused) {
        SetError(ERROR_REQUEST_TEXT, platform::NETERR_INVAL);
        return true;
    }
    // A null body means GET; a non-null body with length 0 still makes a POST carrying
    // "Content-Length: 0", and a negative length counts as 0.
    const bool post = body != nullptr;
    if (length < 0) {
        length = 0;
    }
    std::string text = (post ? "POST " : "GET ") + path + " HTTP/1.1\r\nHost: " + m_host + "\r\nUser-Agent: "
                       + m_userAgent + "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n";
    if (post) {
        text += "Content-Length: " + std::to_string(static_cast<uint32_t>(length)) + "\r\n";
    }
    text += extra;
    text += "\r\n";
    // Send takes an int32_t count, so the whole request, text plus body, must fit in one.
    const size_t size = text.size() + (post ? static_cast<size_t>(length) : 0);
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        SetError(ERROR_REQUEST_TEXT, platform::NETERR_MSGSIZE);
        return true;
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memcpy(buffer.get(), text.data(), text.size());
    if (post && length > 0) {
        std::memcpy(buffer.get() + text.size(), body, static_cast<size_t>(length));
    }
    m_requestPath = path;
    m_lastProgress = platform::NowMilliseconds();
    // Send returns true on failure; bytes it could not write at once stay pending for
    // FlushRequest.
    if (Send(std::move(buffer), static_cast<int32_t>(size))) {
        return true;
    }
    // Set only after a successful Send; ParseHeaderBlock reads it to leave redirects after a POST
    // unfollowed.
    m_lastRequestWasPost = post;
    return false;
}

// A timeout of 0 disables the check; the time runs from the last progress, not from the request's
// start.
bool CHttpSocket::HasTimedOut() const
{
    return m_exchangeTimeout != 0 && platform::NowMilliseconds() - m_lastProgress >= m_exchangeTimeout;
}

// Reports a send timeout only while bytes are still pending, and counts any drop in the pending
// count as progress.
bool CHttpSocket::FlushRequest()
{
    const int32_t before = GetPendingBytes();
    if (before > 0 && HasTimedOut()) {
        return Fail(ERROR_SEND_TIMEOUT, 0);
    }
    if (Flush()) {
        return true;
    }
    if (GetPendingBytes() != before) {
        m_lastProgress = platform::NowMilliseconds();
    }
    return false;
}

// closed is set when no buffer came back and the socket state is STATE_IDLE, which ReceiveResponse
// treats as the peer having closed.
bool CHttpSocket::ReceiveInput(std::unique_ptr<char[]>& buffer, int32_t& length, bool& closed)
{
    closed = false;
    if (Receive(buffer, &length)) {
        return true;
    }
    closed = !buffer && GetState() == STATE_IDLE;
    return false;
}

// Moves the read cursor inside the current buffer; count must not exceed m_inputLength.
void CHttpSocket::ConsumeInput(int32_t count)
{
    m_input += count;
    m_inputLength -= count;
}

// Records the code with no system error, drops all response state and returns true so callers can
// return it directly.
bool CHttpSocket::FailResponse(int32_t code)
{
    SetError(code, 0);
    Reset(false);
    return true;
}

// Called repeatedly; returns true on failure, and on success sets complete with the body and its
// length. Each call receives at most one buffer but may parse headers, body and completion from it
// in one pass.
bool CHttpSocket::ReceiveResponse(std::unique_ptr<char[]>& body, int32_t& length, bool& complete)
{
    body.reset();
    length = 0;
    complete = false;
    if (m_parseState == PARSE_NOT_STARTED) {
        Reset(false);
        m_parseState = PARSE_HEADER;
    }
    // A redirect's request may still be going out to the next server.
    if (GetPendingBytes() > 0) {
        if (FlushRequest()) {
            Reset(false);
            return true;
        }
        if (GetPendingBytes() > 0) {
            return false;
        }
    }

    // m_needInput is false while unread bytes remain, for example those a previous response left
    // in the buffer after its end.
    if (m_needInput) {
        std::unique_ptr<char[]> chunk;
        int32_t received = 0;
        bool closed = false;
        if (ReceiveInput(chunk, received, closed)) {
            Reset(false);
            return true;
        }
        if (closed) {
            // Also in the middle of a body of known length: what arrived is not the body.
            return FailResponse(ERROR_CLOSED);
        }
        if (!chunk || received <= 0) {
            if (HasTimedOut()) {
                SetError(ERROR_RECEIVE_TIMEOUT, 0);
                Close();
                Reset(false);
                return true;
            }
            return false;
        }
        m_lastProgress = platform::NowMilliseconds();
        // m_input points into the array that is then moved into m_receivedBuffers; moving a
        // unique_ptr keeps the array in place, so the pointer stays valid.
        m_input = chunk.get();
        m_inputLength = received;
        // The body is copied out as it arrives: older input is never needed again.
        m_receivedBuffers.clear();
        m_receivedBuffers.push_back(std::move(chunk));
        m_needInput = false;
    }

    if (m_parseState == PARSE_HEADER) {
        int32_t used = 0;
        // Matches the end bytes one byte at a time across calls: "\r\n\r" leaves the counter at 1,
        // and a '\n' at the start of the next buffer completes it. The scan stops right after the
        // final '\n', so body bytes stay in the input.
        while (used < m_inputLength && m_headerEndCounter > 0) {
            const char c = m_input[used++];
            if (c == kHeaderEnd[4 - m_headerEndCounter]) {
                --m_headerEndCounter;
            } else {
                m_headerEndCounter = 4;
            }
        }
        // The limit covers the whole block, end bytes included, and is checked before appending.
        if (m_headerText.size() + static_cast<size_t>(used) > static_cast<size_t>(kMaxHeaderBlock)) {
            return FailResponse(ERROR_HEADER_TOO_LONG);
        }
        m_headerText.append(m_input, static_cast<size_t>(used));
        ConsumeInput(used);
        if (m_headerEndCounter > 0) {
            m_needInput = true;
            return false;
        }
        const HEADER_RESULT result = ParseHeaderBlock();
        if (result == HEADER_FAILED) {
            Reset(false);
            return true;
        }
        // ParseHeaderBlock has already reset the state and queued the new request; the next call
        // flushes it and starts a fresh header scan.
        if (result == HEADER_REDIRECTED) {
            return false;
        }
        // A response with Content-Length 0 is already complete here and falls through to delivery
        // with no more input.
        if (m_inputLength == 0 && m_parseState != PARSE_COMPLETE) {
            m_needInput = true;
            return false;
        }
    }

    if (m_parseState == PARSE_BODY) {
        // Summed in 64 bits so the count cannot overflow int32_t. Example: content length 10, 6
        // already received, 8 new bytes: 14 > 10, so only 4 are taken and 4 stay for the next
        // response.
        const int64_t received = static_cast<int64_t>(m_bodyReceived) + m_inputLength;
        if (received > m_contentLength) {
            const int32_t part = m_contentLength - m_bodyReceived;
            if (WriteBody(m_input, part)) {
                return FailResponse(ERROR_STORE_PART);
            }
            ConsumeInput(part);
            m_bodyReceived = m_contentLength;
        } else {
            if (WriteBody(m_input, m_inputLength)) {
                return FailResponse(ERROR_STORE_WHOLE);
            }
            ConsumeInput(m_inputLength);
            m_bodyReceived = static_cast<int32_t>(received);
            m_needInput = true;
        }
        if (m_bodyReceived >= m_contentLength) {
            m_parseState = PARSE_COMPLETE;
        }
    }

    if (m_parseState == PARSE_CHUNKS) {
        while (m_inputLength > 0 && m_parseState == PARSE_CHUNKS) {
            if (m_chunkEndToSkip > 0) {
                const int32_t skipped = m_chunkEndToSkip < m_inputLength ? m_chunkEndToSkip : m_inputLength;
                ConsumeInput(skipped);
                m_chunkEndToSkip -= skipped;
                continue;
            }
            if (m_chunkRemaining == 0) {
                int32_t used = 0;
                bool lineEnded = false;
                while (used < m_inputLength && !lineEnded) {
                    // Checked before each byte is appended, so the line never grows past
                    // kMaxChunkSizeLine.
                    if (m_chunkSizeLine.size() >= static_cast<size_t>(kMaxChunkSizeLine)) {
                        return FailResponse(ERROR_CHUNK_LINE_LONG);
                    }
                    m_chunkSizeLine += m_input[used++];
                    const size_t size = m_chunkSizeLine.size();
                    lineEnded = size >= 2 && m_chunkSizeLine[size - 2] == '\r' && m_chunkSizeLine[size - 1] == '\n';
                }
                ConsumeInput(used);
                if (!lineEnded) {
                    continue;
                }
                // The size line is read as hexadecimal, so "1a\r\n" gives 26 bytes of chunk data.
                const uint32_t size = ReadUnsigned32(m_chunkSizeLine.c_str(), 16);
                m_chunkSizeLine.clear();
                if (size == 0) {
                    // The line end after the last chunk, when it came with it; what follows
                    // belongs to the next response on this connection.
                    ConsumeInput(m_inputLength < 2 ? m_inputLength : 2);
                    m_parseState = PARSE_COMPLETE;
                } else {
                    m_chunkRemaining = size;
                }
                continue;
            }
            const bool endsHere = m_chunkRemaining <= static_cast<uint32_t>(m_inputLength);
            const int32_t part = endsHere ? static_cast<int32_t>(m_chunkRemaining) : m_inputLength;
            if (WriteBody(m_input, part)) {
                return FailResponse(endsHere ? ERROR_STORE_CHUNK_END : ERROR_STORE_CHUNK);
            }
            ConsumeInput(part);
            m_chunkRemaining -= static_cast<uint32_t>(part);
            if (m_chunkRemaining == 0) {
                // The CRLF after chunk data is skipped, possibly across buffers, before the next
                // size line is read.
                m_chunkEndToSkip = 2;
            }
        }
        if (m_parseState == PARSE_CHUNKS) {
            m_needInput = true;
            return false;
        }
    }

    if (m_parseState != PARSE_COMPLETE) {
        return false;
    }
    if (!m_downloading) {
        // The returned length is an int32_t and the copy holds one extra terminating zero byte,
        // which length does not count.
        if (m_bodyStored > std::numeric_limits<int32_t>::max() - 1) {
            return FailResponse(ERROR_STORE_WHOLE);
        }
        std::unique_ptr<char[]> joined(new char[m_body.size() + 1]);
        std::memcpy(joined.get(), m_body.data(), m_body.size());
        joined[m_body.size()] = '\0';
        body = std::move(joined);
        length = static_cast<int32_t>(m_bodyStored);
    } else {
        // The writer is opened only when the first body byte arrives, so a download whose body is
        // empty ends with ERROR_NO_DOWNLOAD.
        if (!m_downloadWriter) {
            return FailResponse(ERROR_NO_DOWNLOAD);
        }
        // Commit returns true on failure; the writer is released either way.
        const bool failed = m_downloadWriter->Commit();
        m_downloadWriter.reset();
        if (failed) {
            return FailResponse(ERROR_STORE_WHOLE);
        }
        // A file body may exceed what length can hold, so the reported length is clamped to the
        // int32_t maximum.
        length = m_bodyStored > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                     : static_cast<int32_t>(m_bodyStored);
        // Later responses go to memory until SetDownloadFile is called again.
        m_download = platform::FilePlace();
        m_downloading = false;
    }
    complete = true;
    // Keeps only the current buffer's unread bytes, so a response that arrived right behind this
    // one is parsed on the next call.
    Reset(true);
    return false;
}

// Returns HEADER_FAILED with an error set, HEADER_REDIRECTED once a new request is queued, or
// HEADER_DONE with the parse state set for the body.
CHttpSocket::HEADER_RESULT CHttpSocket::ParseHeaderBlock()
{
    const std::string& text = m_headerText;
    const size_t space = text.find(' ');
    const size_t statusEnd = space == std::string::npos ? std::string::npos : text.find("\r\n", space);
    if (statusEnd == std::string::npos) {
        SetError(ERROR_STATUS_LINE, 0);
        return HEADER_FAILED;
    }
    // The status code is read from the text after the first space: "HTTP/1.1 302 Found" gives 302.
    m_statusCode = ReadLong32(text.c_str() + space + 1, 10);

    std::string lastName;
    size_t position = statusEnd + 2;
    while (position < text.size()) {
        // Each line must end in CRLF; a CR without a following LF fails with ERROR_HEADER_LINE.
        const size_t lineEnd = text.find('\r', position);
        if (lineEnd == std::string::npos) {
            break;
        }
        // A line starting with a space or tab continues the previous header, and its text without
        // leading blanks is appended to that value.
        if (IsBlank(text[position]) && !lastName.empty()) {
            size_t start = position;
            while (start < lineEnd && IsBlank(text[start])) {
                ++start;
            }
            if (lineEnd + 1 >= text.size() || text[lineEnd + 1] != '\n') {
                SetError(ERROR_HEADER_LINE, 0);
                return HEADER_FAILED;
            }
            m_responseHeaders[lastName] += text.substr(start, lineEnd - start);
            position = lineEnd + 2;
            continue;
        }
        const size_t colon = text.find(':', position);
        // A line with no colon before its line end stops the scan; the empty line closing the
        // block always does.
        if (colon == std::string::npos || colon > lineEnd) {
            break;
        }
        if (colon == position) {
            SetError(ERROR_HEADER_NAME, 0);
            return HEADER_FAILED;
        }
        // Names are lower-cased and leading blanks are stripped from values, while trailing blanks
        // are kept.
        const std::string name = ToLowerMultibyte(text.substr(position, colon - position));
        size_t start = colon + 1;
        while (start < lineEnd && IsBlank(text[start])) {
            ++start;
        }
        if (lineEnd + 1 >= text.size() || text[lineEnd + 1] != '\n') {
            SetError(ERROR_HEADER_LINE, 0);
            return HEADER_FAILED;
        }
        // Repeated headers are joined with no separator: "Set-Cookie: a" followed by "Set-Cookie:
        // b" gives "ab".
        m_responseHeaders[name] += text.substr(start, lineEnd - start);
        lastName = name;
        position = lineEnd + 2;
    }

    const auto location = m_responseHeaders.find("location");
    if (!m_lastRequestWasPost && IsRedirect(m_statusCode) && location != m_responseHeaders.end() &&
        m_redirects < kMaxRedirects) {
        std::string host;
        uint16_t port = 0;
        std::string path;
        // A location ResolveLocation cannot use, such as another scheme, leaves the redirect
        // response itself to be delivered.
        if (ResolveLocation(location->second, host, port, path)) {
            ++m_redirects;
            Reset(false);
            // A true result means the new request could not be sent; the error set on that path
            // stands.
            if (FollowRedirect(host, port == 0 ? 80 : port, path)) {
                return HEADER_FAILED;
            }
            return HEADER_REDIRECTED;
        }
    }

    // Content-Length takes precedence over Transfer-Encoding. A negative or zero value gives an
    // empty, already complete body, and a body over the memory limit is refused before any of it
    // is read.
    const auto contentLength = m_responseHeaders.find("content-length");
    if (contentLength != m_responseHeaders.end()) {
        const int32_t value = ReadLong32(contentLength->second.c_str(), 10);
        m_contentLength = value > 0 ? value : 0;
        if (!m_downloading && m_contentLength > kMaxBodyInMemory) {
            SetError(ERROR_STORE_WHOLE, 0);
            return HEADER_FAILED;
        }
        m_parseState = m_contentLength > 0 ? PARSE_BODY : PARSE_COMPLETE;
        return HEADER_DONE;
    }
    const auto encoding = m_responseHeaders.find("transfer-encoding");
    // With neither header, a response whose body runs until the connection closes fails with
    // ERROR_NO_BODY_LENGTH.
    if (encoding == m_responseHeaders.end()) {
        SetError(ERROR_NO_BODY_LENGTH, 0);
        return HEADER_FAILED;
    }
    // The comparison is exact, so "Chunked" or "gzip, chunked" fails with ERROR_TRANSFER_ENCODING.
    if (encoding->second != "chunked") {
        SetError(ERROR_TRANSFER_ENCODING, 0);
        return HEADER_FAILED;
    }
    m_parseState = PARSE_CHUNKS;
    return HEADER_DONE;
}

bool CHttpSocket::ResolveLocation(const std::string& location, std::string& host, uint16_t& port,
                                  std::string& path) const
{
    std::string absolute;
    const size_t schemeEnd = location.find("://");
    if (schemeEnd != std::string::npos) {
        // Only plain HTTP is spoken; another scheme's answer is handed back as it is.
        if (ToLowerMultibyte(location.substr(0, schemeEnd)) != "http") {
            return false;
        }
        absolute = location;
        if (absolute.find('/', schemeEnd + 3) == std::string::npos) {
            absolute += '/';
        }
    } else if (location.compare(0, 2, "//") == 0) {
        absolute = "http:" + location;
        if (absolute.find('/', 7) == std::string::npos) {
            absolute += '/';
        }
    } else {
        // Relative to the request: a rooted path keeps the server, any other also the
        // directory of the request's path.
        std::string base;
        if (location.empty() || location[0] != '/') {
            std::string requestPath = m_requestPath.substr(0, m_requestPath.find('?'));
            if (requestPath.empty() || requestPath[0] != '/') {
                requestPath.insert(0, "/");
            }
            // Example: for request "/dir/page?q", location "y" resolves to "/dir/y", "?z" to
            // "/dir/page?z", and an empty location to "/dir/page".
            base = requestPath.substr(0, requestPath.rfind('/') + 1);
            if (location.empty() || location[0] == '?') {
                base = requestPath;
            }
        }
        const CUrl url("http://" + m_host + ":" + std::to_string(m_port) + base + location);
        host = m_host;
        port = m_port;
        path = url.GetPathAndQuery();
        return true;
    }
    const CUrl url(absolute);
    uint16_t number = 0;
    // A true result from TryGetHttpPort rejects the location, just as an empty host does.
    if (url.GetHost().empty() || url.TryGetHttpPort(number)) {
        return false;
    }
    host = url.GetHost();
    port = number;
    path = url.GetPathAndQuery();
    return true;
}

// Closes the current connection and sends a GET with no body to the new server, even when the
// first request carried headers meant for the old one.
bool CHttpSocket::FollowRedirect(const std::string& host, uint16_t port, const std::string& path)
{
    Close();
    m_host = host;
    m_port = port;
    return SendRequest(path, nullptr, 0);
}

bool CHttpSocket::RequestSync(const std::string& path, const char* body, int32_t length,
                              std::unique_ptr<char[]>& response, int32_t& responseLength)
{
    response.reset();
    responseLength = 0;
    SetNonBlocking(true);
    // The deadline is compared through a signed difference, so a wrap of the millisecond counter
    // does not end the wait early.
    const uint32_t deadline = platform::NowMilliseconds() + kBlockingExchangeDeadline;
    if (Request(path, body, length)) {
        return true;
    }
    for (;;) {
        if (static_cast<int32_t>(platform::NowMilliseconds() - deadline) >= 0) {
            const bool sending = GetPendingBytes() > 0;
            // The error names the half of the exchange that had not finished: sending while bytes
            // are still pending, receiving otherwise.
            SetError(sending ? ERROR_SEND_TIMEOUT : ERROR_RECEIVE_TIMEOUT, 0);
            Close();
            Reset(false);
            return true;
        }
        // The request is pushed out fully before any response is read, and polling repeats once
        // per millisecond.
        if (GetPendingBytes() > 0) {
            if (FlushRequest()) {
                return true;
            }
        } else {
            bool complete = false;
            if (ReceiveResponse(response, responseLength, complete)) {
                return true;
            }
            if (complete) {
                return false;
            }
        }
        platform::SleepFor(1);
    }
}

void CHttpSocket::Reset(bool keepInput)
{
    if (keepInput) {
        // The newest buffer is the one m_input points into, so only it survives to keep the unread
        // bytes valid.
        while (m_receivedBuffers.size() > 1) {
            m_receivedBuffers.pop_front();
        }
    } else {
        m_receivedBuffers.clear();
    }
    // An incomplete download never remains, nor takes the old file's place.
    m_downloadWriter.reset();
    m_parseState = keepInput ? PARSE_HEADER : PARSE_NOT_STARTED;
    m_headerText.clear();
    m_headerEndCounter = 4;
    m_responseHeaders.clear();
    m_contentLength = 0;
    m_bodyReceived = 0;
    m_chunkRemaining = 0;
    m_chunkEndToSkip = 0;
    m_chunkSizeLine.clear();
    m_body.clear();
    // Releases the previous body's capacity as well as its contents. Neither m_redirects nor
    // m_downloading is touched here.
    m_body.shrink_to_fit();
    m_bodyStored = 0;
    if (!keepInput) {
        m_needInput = true;
        m_input = nullptr;
        m_inputLength = 0;
    } else if (m_inputLength == 0) {
        m_needInput = true;
    }
}

// Returns true on failure. A count of zero or less writes nothing, in memory the total is capped
// at kMaxBodyInMemory, and the download file is opened on the first byte.
bool CHttpSocket::WriteBody(const char* bytes, int32_t length)
{
    if (length <= 0) {
        return false;
    }
    if (!m_downloading) {
        if (m_bodyStored + length > kMaxBodyInMemory) {
            return true;
        }
        m_body.append(bytes, static_cast<size_t>(length));
        m_bodyStored += length;
        return false;
    }
    if (!m_downloadWriter) {
        auto writer = std::make_unique<platform::AtomicFileWriter>();
        if (writer->Open(m_download)) {
            return true;
        }
        m_downloadWriter = std::move(writer);
    }
    if (m_downloadWriter->Write(bytes, static_cast<size_t>(length))) {
        return true;
    }
    m_bodyStored += length;
    return false;
}

} // namespace vordane
