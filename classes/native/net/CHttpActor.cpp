/*
 * Parses HTTP/1.1 GET and POST requests byte by byte across as many receives as they take, moving
 * through method, target, version, header lines and then the body. A GET is handed to OnGet once
 * its headers end. A POST's body is gathered in chunks up to its Content-Length and handed whole,
 * zero-terminated, to OnPost. Responses are built as one buffer of status line, headers and body
 * and then queued. Oversized parts get a 4xx answer and mark the connection for closing, which
 * WantsClose reports once that answer has been sent.
 */
#include "classes/native/net/CHttpActor.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "classes/common/text/MultiByte.h"

namespace vordane {

const uint32_t CHttpActor::kLongestRequestLine;
const uint32_t CHttpActor::kLongestHeaders;
const uint32_t CHttpActor::kLongestBody;

namespace {

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ASCII letters upper-cased; a Shift_JIS lead byte and its trail byte are copied unchanged.
std::string ToUpperMultibyte(const std::string& text)
{
    std::string upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto byte = static_cast<unsigned char>(upper[i]);
        // A lead byte takes its trail byte with it, so a trail byte that falls in a to z is left
        // alone; a lead byte in the last position is treated as a plain byte.
        if (IsLeadByte(byte, nullptr, 0) && i + 1 < upper.size()) {
            ++i;
        } else if (byte >= 'a' && byte <= 'z') {
            upper[i] = static_cast<char>(byte - 'a' + 'A');
        }
    }
    return upper;
}

std::string SkipBlanks(const std::string& text, std::size_t from)
{
    while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) {
        ++from;
    }
    return text.substr(from);
}

} // namespace

CHttpActor::CHttpActor(platform::SocketHandle socket, const std::string& peerAddress)
    : CActor(socket, peerAddress),
      m_parseState(PARSE_NEW),
      m_isPost(false),
      m_carriageReturn(false),
      m_contentLength(0),
      m_bodyReceived(0),
      m_headerBytes(0),
      m_closing(false)
{
}

CHttpActor::~CHttpActor() = default;

bool CHttpActor::OnReceive(const char* bytes, int32_t length)
{
    // After a refusal, the rest of the connection's input is ignored.
    if (!m_closing) {
        Parse(bytes, length);
    }
    return false;
}

bool CHttpActor::WantsClose()
{
    // Closing waits for the send queue to drain, so the refusal response goes out first.
    return m_closing && !HasPendingOutput();
}

void CHttpActor::RespondOk(const char* data, uint32_t length)
{
    Respond("200 OK", data, length, true);
}

void CHttpActor::Respond(const std::string& status, const char* data, uint32_t length, bool keepAlive)
{
    WriteResponse(status, data, length, keepAlive, std::map<std::string, std::string>());
}

void CHttpActor::WriteResponse(const std::string& status, const char* data, uint32_t length, bool keepAlive,
                               const std::map<std::string, std::string>& extraHeaders)
{
    std::string extra;
    for (const auto& header : extraHeaders) {
        extra += header.first + ": " + header.second + "\r\n";
    }
    // Content-Length is the body length passed in, and the Content-Type line is fixed to
    // text/html.
    std::string head = "HTTP/1.1 " + status + "\r\nDate: " + FormatDate(static_cast<int64_t>(std::time(nullptr))) +
        "\r\nConnection: " + (keepAlive ? "Keep-Alive" : "close") +
        "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(length) + "\r\n" + extra + "\r\n";
    const std::size_t total = head.size() + length;
    std::unique_ptr<char[]> buffer(new char[total]);
    std::memcpy(buffer.get(), head.data(), head.size());
    if (length > 0) {
        std::memcpy(buffer.get() + head.size(), data, length);
    }
    Enqueue(std::move(buffer), static_cast<int32_t>(total));
}

std::string CHttpActor::FormatDate(int64_t seconds)
{
    // Splits the time into whole days and seconds of the day, moving a negative remainder into the
    // previous day, so -1 becomes day -1 at 86399 seconds. Day 0 then gives weekday (0 + 11) % 7 =
    // 4, Thursday, and day -1 gives 3, Wednesday.
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // 1 January 1970 was a Thursday.
    const int weekday = static_cast<int>(((days % 7) + 11) % 7);
    // The civil date of a day count, with years starting in March so that the leap day ends one.
    const int64_t shifted = days + 719468;
    // Worked for seconds 0: shifted is 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear
    // 306 and monthIndex 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const int64_t dayOfEra = shifted - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %lld %d:%02d:%02d GMT", kWeekdays[weekday], day, kMonths[month - 1],
                  static_cast<long long>(year), static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                  static_cast<int>(rest % 60));
    return text;
}

void CHttpActor::Refuse(const char* status)
{
    // Marked first so OnReceive ignores further input; the response carries Connection: close.
    m_closing = true;
    Respond(status, "", 0, false);
}

void CHttpActor::ClearRequest()
{
    m_bodyChunks.clear();
    m_method.clear();
    m_isPost = false;
    m_target.clear();
    m_version.clear();
    m_carriageReturn = false;
    m_line.clear();
    m_headerLines.clear();
    m_headers.clear();
    m_contentLength = 0;
    m_bodyReceived = 0;
    m_headerBytes = 0;
}

bool CHttpActor::Parse(const char* bytes, int32_t length)
{
    int32_t at = 0;
    for (;;) {
        // The body state is handled before the next byte is read, because a GET or an empty POST
        // consumes no bytes.
        if (m_parseState == PARSE_BODY) {
            if (!m_isPost) {
                m_parseState = PARSE_NEW;
                OnGet(m_target);
                continue;
            }
            if (m_contentLength == 0) {
                // A POST without a Content-Length header stops parsing with a true result.
                if (ReadContentLength()) {
                    return true;
                }
                if (m_contentLength > kLongestBody) {
                    Refuse("413 Payload Too Large");
                    return true;
                }
                if (m_contentLength == 0) {
                    m_parseState = PARSE_NEW;
                    OnPost(m_target, "", 0);
                    continue;
                }
            }
            // Takes only what the body still lacks; bytes beyond it stay in place and are parsed
            // as the start of the next request.
            const uint32_t wanted = m_contentLength - m_bodyReceived;
            const auto available = static_cast<uint32_t>(length - at);
            const uint32_t taken = available < wanted ? available : wanted;
            if (taken > 0) {
                std::unique_ptr<char[]> chunk(new char[taken]);
                std::memcpy(chunk.get(), bytes + at, taken);
                m_bodyChunks.emplace_back(std::move(chunk), taken);
                m_bodyReceived += taken;
                at += static_cast<int32_t>(taken);
            }
            if (m_bodyReceived < m_contentLength) {
                return false;
            }
            DeliverBody();
            continue;
        }
        // A zero byte stops parsing just as the end of the data does.
        if (at >= length || bytes[at] == '\0') {
            return false;
        }
        // The last request stays readable until the next one begins.
        if (m_parseState == PARSE_NEW) {
            ClearRequest();
            m_parseState = PARSE_METHOD;
        }
        const char c = bytes[at++];
        switch (m_parseState) {
        case PARSE_METHOD:
            if (c != ' ') {
                m_method += c;
                break;
            }
            m_method = ToUpperMultibyte(m_method);
            if (m_method == "GET") {
                m_isPost = false;
            } else if (m_method == "POST") {
                m_isPost = true;
            } else {
                // Any method other than GET or POST, in any letter case, ends parsing with a true
                // result.
                return true;
            }
            m_parseState = PARSE_TARGET;
            break;
        case PARSE_TARGET:
            if (c == ' ') {
                m_parseState = PARSE_VERSION;
            } else {
                m_target += c;
            }
            break;
        case PARSE_VERSION:
            if (m_carriageReturn) {
                // A carriage return must be followed by a line feed; anything else ends parsing.
                if (c != '\n') {
                    return true;
                }
                m_carriageReturn = false;
                m_parseState = PARSE_HEADERS;
            } else if (c == '\r') {
                m_carriageReturn = true;
            } else {
                m_version += c;
            }
            break;
        case PARSE_HEADERS:
            if (m_carriageReturn) {
                if (c != '\n') {
                    return true;
                }
                m_carriageReturn = false;
                // TakeHeaderLine returns true on the empty line that ends the headers.
                if (TakeHeaderLine()) {
                    m_parseState = PARSE_BODY;
                }
            } else if (c == '\r') {
                m_carriageReturn = true;
            } else {
                m_line += c;
                // m_headerBytes counts only the bytes of header lines, not their line ends or the
                // request line.
                if (++m_headerBytes > kLongestHeaders) {
                    Refuse("431 Request Header Fields Too Large");
                    return true;
                }
            }
            break;
        default:
            break;
        }
        // Checked after every byte of the request line, so the request is refused as soon as the
        // combined length of method, target and version exceeds kLongestRequestLine.
        if (m_parseState <= PARSE_VERSION &&
            m_method.size() + m_target.size() + m_version.size() > kLongestRequestLine) {
            Refuse("414 URI Too Long");
            return true;
        }
    }
}

bool CHttpActor::TakeHeaderLine()
{
    if (m_line.empty()) {
        BuildHeaders();
        return true;
    }
    // A line starting with a blank continues the previous header; its leading blanks are dropped
    // and the rest is appended with no separator.
    if ((m_line[0] == ' ' || m_line[0] == '\t') && !m_headerLines.empty()) {
        m_headerLines.back() += SkipBlanks(m_line, 0);
    } else {
        m_headerLines.push_back(m_line);
    }
    m_line.clear();
    return false;
}

void CHttpActor::BuildHeaders()
{
    for (const std::string& line : m_headerLines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // Header names are lower-cased for lookup, and a line with no colon becomes a name
            // mapped to itself with leading blanks trimmed. A repeated name keeps its last value.
            m_headers[ToLowerMultibyte(line)] = SkipBlanks(line, 0);
        } else {
            m_headers[ToLowerMultibyte(line.substr(0, colon))] = SkipBlanks(line, colon + 1);
        }
    }
}

bool CHttpActor::ReadContentLength()
{
    const auto header = m_headers.find("content-length");
    if (header == m_headers.end()) {
        return true;
    }
    // Leading decimal digits; a count beyond 32 bits stays beyond every limit.
    uint64_t count = 0;
    // Only leading digits count, so "12abc" gives 12 and an empty or non-numeric value gives 0.
    // Clamping at each step keeps the multiplication from overflowing 64 bits.
    for (const char c : header->second) {
        if (c < '0' || c > '9') {
            break;
        }
        count = count * 10 + static_cast<uint64_t>(c - '0');
        if (count > 0xFFFFFFFFu) {
            count = 0xFFFFFFFFu;
        }
    }
    m_contentLength = static_cast<uint32_t>(count);
    return false;
}

void CHttpActor::DeliverBody()
{
    // The chunks add up to exactly m_contentLength bytes, since Parse takes no more than the body
    // lacks; the extra byte holds the terminating zero.
    std::unique_ptr<char[]> body(new char[static_cast<std::size_t>(m_contentLength) + 1]);
    std::size_t offset = 0;
    for (const auto& chunk : m_bodyChunks) {
        std::memcpy(body.get() + offset, chunk.first.get(), chunk.second);
        offset += chunk.second;
    }
    body[offset] = '\0';
    m_bodyChunks.clear();
    // The state is reset before OnPost is called; the request's fields stay readable until the
    // next request begins.
    m_parseState = PARSE_NEW;
    OnPost(m_target, body.get(), m_contentLength);
}

} // namespace vordane
