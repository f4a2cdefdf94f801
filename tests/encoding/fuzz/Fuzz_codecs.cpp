/*
 * Fuzz entry point that sends one input through the URL, reference, Base64, HMAC, replacing,
 * splitting and charset routines. Only the URL round trip is checked, and the program aborts if
 * decoding the encoded text does not give the text back. Every other call only has to return
 * without a crash.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "classes/common/encoding/Base64Encode.h"
#include "classes/common/encoding/CharacterReferencesToUtf8.h"
#include "classes/common/encoding/HmacSha1.h"
#include "classes/common/net/UrlEncode.h"
#include "classes/common/text/MultiByte.h"
#include "classes/common/text/ReplaceAll.h"
#include "platform/charset/Charset.h"

// The texts a scenario hands to [var]'s codecs. The first byte picks the character-set kind
// and where the rest is cut into a text and a second operand (a delimiter, a "from" text, a key).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size == 0) {
        return 0;
    }
    const int kind = data[0] % 3;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // For example, a first byte of 41 gives kind 2 and 41 >> 2 = 10; with four bytes left the cut
    // is 10 % 5 = 0, so the operand is empty and the text is all of the rest.
    const std::size_t cut = rest.empty() ? 0 : (data[0] >> 2) % (rest.size() + 1);
    const std::string text = rest.substr(cut);
    const std::string operand = rest.substr(0, cut);

    if (UrlDecode(UrlEncode(text)) != text) {
        std::abort();
    }
    UrlDecode(text);
    CharacterReferencesToUtf8(text);
    Base64Encode(text.data(), text.size());
    HmacSha1(operand, text);

    ReplaceAll(text, operand, "\\" + operand, kind);
    // Runs up to and including size, so the position just past the last byte is tried as well.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        CharPositionKind(text, i, kind);
    }
    std::vector<std::string> pieces;
    const std::string escapes = operand.substr(0, 1);
    SplitEscaped(text.c_str(), pieces, operand.c_str(), escapes.c_str(), kind);

    static const platform::Charset kCharsets[] = {platform::Charset::ShiftJis, platform::Charset::EucJp,
                                                   platform::Charset::Jis, platform::Charset::Utf8};
    // Twelve ordered pairs of distinct charsets are converted.
    for (platform::Charset from : kCharsets) {
        for (platform::Charset to : kCharsets) {
            if (from != to) {
                platform::ConvertText(text, from, to);
            }
        }
    }
    return 0;
}
