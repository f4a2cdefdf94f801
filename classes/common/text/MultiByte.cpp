#include "classes/common/text/MultiByte.h"

#include <cstring>

namespace vordane {

namespace {

const int kShiftJis = 0;
const int kEucJp = 1;
const int kUtf8 = 2;

bool IsTrailByte(unsigned char b, int kind)
{
    switch (kind) {
    case kShiftJis:
        return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case kEucJp:
        return b >= 0xA1 && b <= 0xFE;
    case kUtf8:
        return b >= 0x80 && b <= 0xBF;
    default:
        return false;
    }
}

// Length of a separator match at p: its full length, or the bytes matched when the text ends
// part-way through it (that counts as a separator too); 0 when there is no match.
std::size_t MatchSeparator(const char* p, const char* end, const char* separator)
{
    std::size_t i = 0;
    while (separator[i] != '\0' && p + i != end && p[i] == separator[i])
        ++i;
    if (separator[i] == '\0' || p + i == end)
        return i;
    return 0;
}

void SplitRange(const char* text, const char* end, const char* separator, const char* escapes, int kind,
                const std::function<bool(const std::string&)>& each)
{
    if (separator == nullptr)
        separator = "";
    if (escapes == nullptr)
        escapes = "";

    std::string piece;
    const char* p = text;
    while (p != end) {
        // A zero byte is in no escape list: strchr would find the terminator.
        if (*p != '\0' && std::strchr(escapes, *p) != nullptr) {
            ++p;
            // A line feed after an escape is read again as an ordinary byte.
            if (p == end || *p == '\n')
                continue;
            std::size_t n = CharLength(p, static_cast<std::size_t>(end - p), kind);
            piece.append(p, n);
            p += n;
            continue;
        }
        // An empty separator matches nowhere; it would otherwise never advance.
        std::size_t matched = separator[0] != '\0' ? MatchSeparator(p, end, separator) : 0;
        if (matched != 0) {
            if (each(piece))
                return;
            piece.clear();
            p += matched;
            continue;
        }
        std::size_t n = CharLength(p, static_cast<std::size_t>(end - p), kind);
        piece.append(p, n);
        p += n;
    }
    each(piece);
}

void SplitRange(const char* text, const char* end, std::vector<std::string>& out, const char* separator,
                const char* escapes, int kind)
{
    SplitRange(text, end, separator, escapes, kind, [&out](const std::string& piece) {
        out.push_back(piece);
        return false;
    });
}

} // namespace

bool IsLeadByte(unsigned char b, int* trailCount, int kind)
{
    int trail = 0;
    switch (kind) {
    case kShiftJis:
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)))
            return false;
        trail = 1;
        break;
    case kEucJp:
        if (!((b >= 0xA1 && b <= 0xF4) || b == 0x8E))
            return false;
        trail = 1;
        break;
    case kUtf8:
        if (b < 0x80)
            return false;
        // Leading one bits minus one: a continuation byte claims nothing.
        for (unsigned char bit = 0x40; bit != 0 && (b & bit) != 0; bit >>= 1)
            ++trail;
        break;
    default:
        return false;
    }
    if (trailCount != nullptr)
        *trailCount = trail;
    return true;
}

std::size_t CharLength(const char* text, std::size_t available, int kind)
{
    if (available == 0)
        return 0;
    int claimed = 0;
    if (!IsLeadByte(static_cast<unsigned char>(text[0]), &claimed, kind))
        return 1;
    std::size_t length = 1;
    // Stop at the first byte that cannot follow, so broken text never swallows a delimiter,
    // and never read past what is there.
    while (claimed-- > 0 && length < available &&
           IsTrailByte(static_cast<unsigned char>(text[length]), kind))
        ++length;
    return length;
}

std::size_t CharLength(const char* text, int kind)
{
    if (*text == '\0')
        return 0;
    // No trail byte range contains 0, so the walk stops at the terminator by itself.
    return CharLength(text, static_cast<std::size_t>(-1), kind);
}

std::string ToLowerMultibyte(const std::string& text)
{
    std::string lowered;
    lowered.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = CharLength(text.data() + i, text.size() - i, kShiftJis);
        if (n == 1) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            lowered += c;
        } else {
            lowered.append(text, i, n);
        }
        i += n;
    }
    return lowered;
}

void SplitEscaped(const char* text, std::vector<std::string>& out, const char* separator,
                  const char* escapes, int kind)
{
    if (text == nullptr)
        text = "";
    SplitRange(text, text + std::strlen(text), out, separator, escapes, kind);
}

void SplitEscaped(const std::string& text, std::vector<std::string>& out, const char* separator, const char* escapes,
                  int kind)
{
    SplitRange(text.data(), text.data() + text.size(), out, separator, escapes, kind);
}

void SplitEscaped(const char* text, const char* separator, const char* escapes, int kind,
                  const std::function<bool(const std::string&)>& each)
{
    if (text == nullptr)
        text = "";
    SplitRange(text, text + std::strlen(text), separator, escapes, kind, each);
}

void Split(const char* text, std::vector<std::string>& out, const char* separator, int kind)
{
    SplitEscaped(text, out, separator, "", kind);
}

const char* FindChar(const char* text, char c, int kind, std::string* before)
{
    if (text == nullptr)
        text = "";
    const char* p = text;
    while (*p != '\0') {
        if (IsLeadByte(static_cast<unsigned char>(*p), nullptr, kind)) {
            p += CharLength(p, kind);
            continue;
        }
        if (*p == c)
            break;
        ++p;
    }
    if (before != nullptr)
        before->assign(text, static_cast<std::size_t>(p - text));
    return p;
}

const char* SkipUtf8Mark(const char* text)
{
    if (text != nullptr && text[0] == '\xEF' && text[1] == '\xBB' && text[2] == '\xBF')
        return text + 3;
    return text;
}

} // namespace vordane
