/*
 * Replaces byte strings only where they begin on a character boundary, finding the boundaries by
 * walking the text with CharLength from its start.
 */
#include "classes/common/text/ReplaceAll.h"

#include "classes/common/text/MultiByte.h"

namespace vordane {

int CharPositionKind(const std::string& text, std::size_t index, int kind)
{
    if (index >= text.size())
        return -1;
    // The walk starts at byte 0 because a trail byte cannot be told from a lead byte on its own;
    // CharLength gives at least 1 here, so the walk always reaches index.
    std::size_t start = 0;
    for (;;) {
        const std::size_t length = CharLength(text.data() + start, text.size() - start, kind);
        if (index < start + length) {
            if (index > start)
                return 2;
            return length > 1 ? 1 : 0;
        }
        start += length;
    }
}

std::string ReplaceAll(const std::string& source, const std::string& from, const std::string& to, int kind)
{
    if (from.empty())
        return source;
    std::string result;
    std::size_t copied = 0;     // source bytes already in result
    std::size_t boundary = 0;   // the start of a character, walked forward once
    std::size_t searchFrom = 0;
    for (;;) {
        const std::size_t found = source.find(from, searchFrom);
        if (found == std::string::npos)
            break;
        while (boundary < found)
            boundary += CharLength(source.data() + boundary, source.size() - boundary, kind);
        // Example in Shift_JIS: the bytes 0x83 0x41 form one character, so a from of "A" found at
        // 1 sees boundary jump from 0 to 2, and that occurrence is skipped.
        if (boundary != found) {
            searchFrom = found + 1;
            continue;
        }
        result.append(source, copied, found - copied);
        result += to;
        copied = boundary = searchFrom = found + from.size();
    }
    result.append(source, copied, std::string::npos);
    return result;
}

} // namespace vordane
