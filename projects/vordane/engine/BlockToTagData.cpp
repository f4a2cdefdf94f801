#include "projects/vordane/engine/BlockToTagData.h"

#include <cstddef>
#include <vector>

#include "classes/common/text/MultiByte.h"

namespace vordane {

namespace {

// Whether a lead byte standing alone would take a "\" after it as its trail byte.
bool TakesEscapeAsTrail(char lead, int kind)
{
    const char pair[2] = {lead, '\\'};
    return CharLength(pair, sizeof pair, kind) == sizeof pair;
}

// Appends the text as one piece that [tag] reads back unchanged.
void AppendPiece(std::string& data, const std::string& text, int kind)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = CharLength(text.data() + at, text.size() - at, kind);
        if (length == 1 && (text[at] == ',' || text[at] == '\\')) {
            data += '\\';
        } else if (length == 1 && at + 1 < text.size() && text[at + 1] == ',' &&
                   IsLeadByte(static_cast<unsigned char>(text[at]), nullptr, kind) &&
                   TakesEscapeAsTrail(text[at], kind)) {
            // A lead byte without its trail byte (no text of the charset) right before a comma
            // cannot be written: the "\" of the comma would become its trail byte and let the
            // comma split the piece. It is left out.
            ++at;
            continue;
        }
        data.append(text, at, length);
        at += length;
    }
}

} // namespace

std::string BlockToTagData(const CScriptBlock& block, int kind)
{
    std::string data;
    AppendPiece(data, block.GetTagName(), kind);
    for (const auto& param : block.GetParams()) {
        data += ',';
        AppendPiece(data, param.first, kind);
        data += ',';
        AppendPiece(data, param.second, kind);
    }
    return data;
}

bool TagDataToBlock(const std::string& data, CScriptBlock& built, int kind)
{
    // The whole text is read, zero bytes included, so no piece is cut short.
    std::vector<std::string> pieces;
    SplitEscaped(data, pieces, ",", "\\", kind);
    if (pieces.size() % 2 == 0) {
        return true;
    }
    built = CScriptBlock(pieces[0], 0);
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        built.GetParams()[pieces[i]] = pieces[i + 1];
    }
    return false;
}

} // namespace vordane
