/*
 * Converts text between Shift_JIS, EUC-JP, JIS, UTF-8 and UTF-16 by decoding to UTF-32 with iconv
 * and then encoding back. JIS never reaches iconv: it is rewritten to EUC-JP before decoding and
 * from EUC-JP after encoding. A sequence the decoder refuses becomes one U+FFFD, and a character
 * the encoder cannot write becomes '?', unless eucJP-ms's extensions can take it. Converters are
 * opened lazily for each thread and reset before each use. A conversion between two Japanese codes
 * uses eucJP-ms for its EUC-JP or JIS end.
 */
#include "platform/charset/Charset.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace vordane::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// iconv_open's failure value, used here to mark an empty slot.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The iconv tables. EUC-JP and JIS meet Unicode through EUC-JP's own table; between the
// Japanese codes they go through eucJP-ms, which maps every character where CP932 and the JIS
// tables disagree (0xA1C1 is U+FF5E there, not U+301C) the way CP932 does, so that the
// character survives the change of code.
enum class Codec { Cp932, EucJp, EucJpMs, Utf8, Utf16LE, Utf16BE };
// Must equal the number of Codec values, since it sizes the converter arrays.
constexpr std::size_t kCodecCount = 6;

// Shift_JIS, EUC-JP and JIS: a conversion between two of them changes the code, not the character.
bool IsJapanese(Charset charset)
{
    return charset == Charset::ShiftJis || charset == Charset::EucJp || charset == Charset::Jis;
}

Codec CodecOf(Charset charset, bool amongJapanese)
{
    switch (charset) {
    case Charset::ShiftJis:
        return Codec::Cp932;
    case Charset::EucJp:
    case Charset::Jis:
        // Example: Shift_JIS to EUC-JP decodes with CP932 and encodes with EUC-JP-MS, while EUC-JP
        // to UTF-8 decodes with plain EUC-JP.
        return amongJapanese ? Codec::EucJpMs : Codec::EucJp;
    case Charset::Utf8:
        return Codec::Utf8;
    case Charset::Utf16LE:
        return Codec::Utf16LE;
    case Charset::Utf16BE:
        return Codec::Utf16BE;
    }
    // Reached only with a value outside the enum; falls back to UTF-8.
    return Codec::Utf8;
}

const char* IconvName(Codec codec)
{
    switch (codec) {
    case Codec::Cp932:
        return "CP932";
    case Codec::EucJp:
        return "EUC-JP";
    case Codec::EucJpMs:
        return "EUC-JP-MS";
    case Codec::Utf8:
        return "UTF-8";
    case Codec::Utf16LE:
        return "UTF-16LE";
    case Codec::Utf16BE:
        return "UTF-16BE";
    }
    return "UTF-8";
}

// Opening a converter loads a module, so each thread keeps its own open ones.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        for (std::size_t i = 0; i < kCodecCount; ++i) {
            if (decoders_[i] != kNoConverter) iconv_close(decoders_[i]);
            if (encoders_[i] != kNoConverter) iconv_close(encoders_[i]);
        }
    }

    // Decoders produce UTF-32LE and encoders take it, so every conversion meets in the same form.
    iconv_t Decoder(Codec from) { return Open(decoders_[Index(from)], "UTF-32LE", IconvName(from)); }
    iconv_t Encoder(Codec to) { return Open(encoders_[Index(to)], IconvName(to), "UTF-32LE"); }

private:
    static std::size_t Index(Codec codec) { return static_cast<std::size_t>(codec) % kCodecCount; }

    static iconv_t Open(iconv_t& slot, const char* to, const char* from)
    {
        // A converter is opened on first use and then kept; a failed open is retried on the next
        // call.
        if (slot == kNoConverter) slot = iconv_open(to, from);
        // Resets the shift state left by an earlier conversion, which matters for stateful codes.
        if (slot != kNoConverter) iconv(slot, nullptr, nullptr, nullptr, nullptr);
        return slot;
    }

    iconv_t decoders_[kCodecCount] = {kNoConverter, kNoConverter, kNoConverter,
                                      kNoConverter, kNoConverter, kNoConverter};
    iconv_t encoders_[kCodecCount] = {kNoConverter, kNoConverter, kNoConverter,
                                      kNoConverter, kNoConverter, kNoConverter};
};

// Each thread opens its own set, and the destructor closes it when the thread ends.
thread_local Converters t_converters;

bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }
bool IsEucByte(unsigned char c) { return InRange(c, 0xA1, 0xFE); }

// How many bytes a sequence iconv refused takes, so that one bad character gives one
// replacement and a byte that cannot belong to it (an ASCII delimiter) is never swallowed.
std::size_t BadSequenceLength(Charset from, const unsigned char* p, std::size_t left)
{
    switch (from) {
    case Charset::ShiftJis:
        // A lead byte pairs only with a valid trail byte, as the engine's text walkers read it.
        if ((InRange(p[0], 0x81, 0x9F) || InRange(p[0], 0xE0, 0xFC)) && left >= 2 &&
            (InRange(p[1], 0x40, 0x7E) || InRange(p[1], 0x80, 0xFC)))
            return 2;
        return 1;
    case Charset::EucJp:
    case Charset::Jis:
        // A three-byte sequence needs two EUC bytes after its prefix; otherwise only the prefix is
        // skipped.
        if (p[0] == 0x8F) return left >= 3 && IsEucByte(p[1]) && IsEucByte(p[2]) ? 3 : 1;
        if (p[0] == 0x8E || IsEucByte(p[0])) return left >= 2 && IsEucByte(p[1]) ? 2 : 1;
        return 1;
    case Charset::Utf8: {
        std::size_t expected = InRange(p[0], 0xC2, 0xDF) ? 1 : InRange(p[0], 0xE0, 0xEF) ? 2
                             : InRange(p[0], 0xF0, 0xF4) ? 3 : 0;
        std::size_t length = 1;
        while (length <= expected && length < left && (p[length] & 0xC0) == 0x80) ++length;
        return length;
    }
    case Charset::Utf16LE:
    case Charset::Utf16BE:
        // Skips one code unit, or the lone odd byte at the end.
        return left >= 2 ? 2 : left;
    }
    return 1;
}

void AppendUtf32(std::u32string& text, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes + i);
        // Little-endian, as the decoders are opened for UTF-32LE; a partial unit at the end is
        // dropped.
        text.push_back(static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
    }
}

std::string Utf32Bytes(std::u32string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() * 4);
    for (char32_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
        bytes.push_back(static_cast<char>((c >> 16) & 0xFF));
        bytes.push_back(static_cast<char>((c >> 24) & 0xFF));
    }
    return bytes;
}

// Writes one ASCII character in the target's width: two bytes in either UTF-16 order, one byte
// otherwise.
void AppendAscii(std::string& out, Charset to, char c)
{
    if (to == Charset::Utf16LE) {
        out.push_back(c);
        out.push_back('\0');
    } else if (to == Charset::Utf16BE) {
        out.push_back('\0');
        out.push_back(c);
    } else {
        out.push_back(c);
    }
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// 0xFF never occurs in EUC-JP, so it carries each bad JIS sequence on to the EUC-JP decoder,
// which turns it into one replacement character.
constexpr char kBadEucByte = '\xFF';

std::string JisToEuc(std::string_view jis)
{
    // Each text starts in ASCII mode, with no escape needed.
    enum class Mode { Ascii, Kana, Jis0208, Jis0212 } mode = Mode::Ascii;
    struct Escape { std::string_view bytes; Mode mode; };
    static constexpr Escape kEscapes[] = {
        {"\x1B(B", Mode::Ascii}, {"\x1B(J", Mode::Ascii}, {"\x1B(I", Mode::Kana},
        {"\x1B$@", Mode::Jis0208}, {"\x1B$B", Mode::Jis0208}, {"\x1B$(D", Mode::Jis0212},
    };

    std::string euc;
    euc.reserve(jis.size());
    std::size_t i = 0;
    while (i < jis.size()) {
        const auto c = static_cast<unsigned char>(jis[i]);
        if (c == 0x1B) {
            std::size_t matched = 0;
            for (const Escape& escape : kEscapes) {
                if (StartsWith(jis.substr(i), escape.bytes)) {
                    mode = escape.mode;
                    matched = escape.bytes.size();
                    break;
                }
            }
            // An unknown escape yields one bad byte and skips only the escape byte, so the bytes
            // after it are read in the current mode.
            if (matched == 0) euc.push_back(kBadEucByte);
            i += matched == 0 ? 1 : matched;
            continue;
        }
        if (c >= 0x80) {
            euc.push_back(kBadEucByte);  // 8-bit bytes have no place in a 7-bit code
            ++i;
            continue;
        }
        // Controls and spaces stand for themselves in any mode: writers often leave a
        // double-byte mode open across a line end.
        if (mode == Mode::Ascii || c <= 0x20 || c == 0x7F) {
            euc.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Kana take one byte each and the double-byte sets two; every byte must lie in the mode's
        // range.
        const std::size_t width = mode == Mode::Kana ? 1 : 2;
        bool valid = i + width <= jis.size();
        for (std::size_t k = 0; valid && k < width; ++k)
            valid = InRange(static_cast<unsigned char>(jis[i + k]), 0x21, mode == Mode::Kana ? 0x5F : 0x7E);
        // A bad or cut-short character gives one bad byte and moves on by one byte, so the next
        // byte is tried afresh.
        if (!valid) {
            euc.push_back(kBadEucByte);
            ++i;
            continue;
        }
        if (mode == Mode::Kana) euc.push_back('\x8E');
        if (mode == Mode::Jis0212) euc.push_back('\x8F');
        // Setting the high bit maps a JIS byte to EUC: in the double-byte mode, 0x30 0x21 becomes
        // 0xB0 0xA1.
        for (std::size_t k = 0; k < width; ++k) euc.push_back(static_cast<char>(jis[i + k] | 0x80));
        i += width;
    }
    return euc;
}

std::string EucToJis(std::string_view euc)
{
    enum class Mode { Ascii, Kana, Jis0208, Jis0212 } mode = Mode::Ascii;
    std::string jis;
    jis.reserve(euc.size() + 8);
    // Writes an escape only when the mode changes, so a run of characters from one set gets a
    // single escape.
    auto enter = [&](Mode wanted, std::string_view escape) {
        if (mode != wanted) jis.append(escape);
        mode = wanted;
    };
    std::size_t i = 0;
    while (i < euc.size()) {
        const auto c = static_cast<unsigned char>(euc[i]);
        std::size_t width = 0;
        // Each prefixed form is taken only when its full length is present; a cut-short one falls
        // to the single-byte branch.
        if (c == 0x8E && i + 2 <= euc.size()) {
            enter(Mode::Kana, "\x1B(I");
            width = 1;
            ++i;
        } else if (c == 0x8F && i + 3 <= euc.size()) {
            enter(Mode::Jis0212, "\x1B$(D");
            width = 2;
            ++i;
        } else if (IsEucByte(c) && i + 2 <= euc.size()) {
            enter(Mode::Jis0208, "\x1B$B");
            width = 2;
        }
        if (width == 0) {
            enter(Mode::Ascii, "\x1B(B");
            // A high byte that starts no complete character cannot be written in a 7-bit code, so
            // it becomes '?'.
            jis.push_back(c < 0x80 ? static_cast<char>(c) : '?');
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < width; ++k) jis.push_back(static_cast<char>(euc[i + k] & 0x7F));
        i += width;
    }
    // The output always ends back in ASCII mode, so text appended after it reads correctly.
    enter(Mode::Ascii, "\x1B(B");
    return jis;
}

// Converts the whole of the bytes with the converter, or fails (true) without output.
bool ConvertWhole(iconv_t cd, const char* bytes, std::size_t size, char* out, std::size_t& outSize)
{
    if (cd == kNoConverter)
        return true;
    // Resets the shift state first and flushes at the end, so the sequence converts on its own.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = size;
    char* next = out;
    std::size_t outLeft = outSize;
    // Any error or unread input counts as failure, and outSize is left unchanged then.
    if (iconv(cd, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
        iconv(cd, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1))
        return true;
    outSize = static_cast<std::size_t>(next - out);
    return false;
}

std::u32string Decode(std::string_view bytes, Charset from, bool amongJapanese)
{
    std::string euc;
    if (from == Charset::Utf8) {
        if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    } else if (from == Charset::Utf16LE || from == Charset::Utf16BE) {
        // A byte order mark overrides the declared byte order and is dropped.
        if (StartsWith(bytes, "\xFF\xFE")) {
            from = Charset::Utf16LE;
            bytes.remove_prefix(2);
        } else if (StartsWith(bytes, "\xFE\xFF")) {
            from = Charset::Utf16BE;
            bytes.remove_prefix(2);
        }
    } else if (from == Charset::Jis) {
        // JIS goes through EUC-JP, so from here on EUC-JP's bad-sequence rules apply, and each
        // 0xFF byte that JisToEuc inserts is skipped alone.
        euc = JisToEuc(bytes);
        bytes = euc;
        from = Charset::EucJp;
    }

    std::u32string text;
    text.reserve(bytes.size());
    const Codec codec = CodecOf(from, amongJapanese);
    iconv_t cd = t_converters.Decoder(codec);
    if (cd == kNoConverter) {
        // Only the Japanese converters are loadable modules; without them keep the ASCII.
        for (char c : bytes) text.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char32_t>(c) : kReplacement);
        return text;
    }

    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // Output is drained in 4096-byte chunks; iconv reports E2BIG when a chunk fills.
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // errno is saved at once, because the appending below may call into the library and change
        // it.
        const int error = errno;
        AppendUtf32(text, buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) break;
        // The chunk filled up: what was converted is already kept, so the loop converts the rest.
        if (error == E2BIG && out != buffer) continue;
        if (error != EILSEQ) { // EINVAL: the text ends inside a character
            text.push_back(kReplacement);
            break;
        }
        // in now points at the refused sequence, which iconv left unread.
        const std::size_t skip = BadSequenceLength(from, reinterpret_cast<const unsigned char*>(in), inLeft);
        // A code EUC-JP leaves undefined may be one of eucJP-ms's extensions.
        std::size_t size = sizeof buffer;
        // Tried only when decoding plain EUC-JP, that is, when the other end is not Japanese;
        // sequences refused by CP932 or eucJP-ms go straight to U+FFFD.
        if (codec == Codec::EucJp && !ConvertWhole(t_converters.Decoder(Codec::EucJpMs), in, skip, buffer, size))
            AppendUtf32(text, buffer, size);
        else
            text.push_back(kReplacement);
        in += skip;
        inLeft -= skip;
    }
    return text;
}

std::string Encode(std::u32string_view text, Charset to, bool amongJapanese)
{
    // JIS output is EUC-JP output rewritten with escapes.
    if (to == Charset::Jis)
        return EucToJis(Encode(text, Charset::EucJp, amongJapanese));

    std::string result;
    result.reserve(text.size() * 2);
    const Codec codec = CodecOf(to, amongJapanese);
    iconv_t cd = t_converters.Encoder(codec);
    if (cd == kNoConverter) {
        // Without a converter only ASCII survives; every other character becomes '?'.
        for (char32_t c : text) AppendAscii(result, to, c < 0x80 ? static_cast<char>(c) : '?');
        return result;
    }

    std::string utf32 = Utf32Bytes(text);
    char* in = utf32.data();
    std::size_t inLeft = utf32.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t converted = iconv(cd, &in, &inLeft, &out, &outLeft);
        const int error = errno;
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        if (converted != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG && out != buffer) continue;
        // On EINVAL or a cut-short unit the rest is dropped; since the input is whole UTF-32
        // units, EILSEQ marks exactly one character.
        if (error != EILSEQ || inLeft < 4) break;
        // A character EUC-JP lacks may have a code among eucJP-ms's extensions.
        std::size_t size = sizeof buffer;
        if (codec == Codec::EucJp && !ConvertWhole(t_converters.Encoder(Codec::EucJpMs), in, 4, buffer, size))
            result.append(buffer, size);
        else
            AppendAscii(result, to, '?'); // a character the target cannot hold
        in += 4;
        inLeft -= 4;
    }
    return result;
}

}  // namespace

std::string ConvertText(std::string_view bytes, Charset from, Charset to)
{
    // Only a conversion between two Japanese codes uses the eucJP-ms tables.
    const bool amongJapanese = IsJapanese(from) && IsJapanese(to);
    return Encode(Decode(bytes, from, amongJapanese), to, amongJapanese);
}

std::u16string ToUtf16(std::string_view bytes, Charset from)
{
    std::u16string units;
    for (char32_t c : Decode(bytes, from, false)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            // Splits the character into a surrogate pair: U+1F600 gives 0xD83D 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

std::string FromUtf16(std::u16string_view text, Charset to)
{
    std::u32string chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one joins into one character; any other surrogate
        // becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            chars.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            chars.push_back(kReplacement);
        } else {
            chars.push_back(unit);
        }
    }
    // Never uses eucJP-ms, as UTF-16 is not one of the Japanese codes.
    return Encode(chars, to, false);
}

Charset CharsetFromKind(int32_t kind)
{
    // Kind 1 is EUC-JP and kind 2 is UTF-8; every other value, negative ones included, is
    // Shift_JIS.
    switch (kind) {
    case 1: return Charset::EucJp;
    case 2: return Charset::Utf8;
    default: return Charset::ShiftJis;
    }
}

std::string GameTextToUtf8(std::string_view text, int32_t kind)
{
    // The kind chooses the game text's charset, and the output is UTF-8.
    return ConvertText(text, CharsetFromKind(kind), Charset::Utf8);
}

std::string Utf8ToGameText(std::string_view utf8, int32_t kind)
{
    return ConvertText(utf8, Charset::Utf8, CharsetFromKind(kind));
}

std::string Utf8Of(uint32_t code)
{
    std::string out;
    // Standard UTF-8 layout for 1 to 4 bytes: 0x3042 gives E3 81 82.
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace vordane::platform
