/*
 * Makes a text layer's font property storable and settable from tag attributes. Save and Load pair
 * each field with a fixed number through CSerializer; ApplyAttributes parses each attribute that
 * is present into its field, with local parsers that saturate instead of failing; TryGetKeptFont
 * rebuilds a font recorded as a full set of attributes over a default-constructed font.
 */
#include "classes/common/text_layer/CFontProperty.h"

#include <climits>
#include <cstdint>
#include <vector>

#include "classes/common/archive/CSerializer.h"
#include "classes/common/text/MultiByte.h"

namespace vordane {

namespace {

// The same six characters as isspace in the C locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Leading decimal integer as the C library reads it on a 32-bit long: saturated, 0 without digits.
int32_t ParseDecimal(const std::string& text)
{
    const char* p = text.c_str();
    while (IsBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Past INT32_MAX + 1 the value stops growing, so the int64_t cannot overflow however many
        // digits follow: at most (2^31 + 1) * 10 + 9.
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    // Example: "-2147483648" gives 2147483648, negated to exactly INT32_MIN; "99999999999" stops
    // growing and clamps to INT32_MAX; "abc" gives 0.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Leading hexadecimal number with an optional 0x; saturated at 32 bits, 0 without digits.
uint32_t ParseHex(const std::string& text)
{
    const char* p = text.c_str();
    while (IsBlank(*p))
        ++p;
    // No sign is read, so "-1" parses as 0; the prefix is skipped only when a hex digit follows
    // it.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
        p += 2;
    uint64_t value = 0;
    for (int32_t digit; (digit = HexDigit(*p)) >= 0; ++p) {
        // Growth stops once the value is past UINT32_MAX, which keeps it below 2^36 in the
        // uint64_t.
        if (value <= UINT32_MAX)
            value = value * 16 + uint64_t(digit);
    }
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

// Points at the value stored under key, or is nullptr; the pointer holds only while the map is
// unchanged.
const std::string* Find(const std::map<std::string, std::string>& attributes, const char* key)
{
    const auto found = attributes.find(key);
    return found == attributes.end() ? nullptr : &found->second;
}

} // namespace

CFontProperty::CFontProperty() = default;

CFontProperty::CFontProperty(int32_t charset) : CTextLayer::CProperty(charset) {}

CFontProperty::CFontProperty(const CTextLayer::CProperty& property) : CTextLayer::CProperty(property) {}

CFontProperty::CFontProperty(const CFontProperty& other) : CTextLayer::CProperty(other), ISerializable(other) {}

CFontProperty& CFontProperty::operator=(const CFontProperty& other)
{
    // Only the CProperty part is assigned; the ISerializable base is left as it is.
    CTextLayer::CProperty::operator=(other);
    return *this;
}

CFontProperty& CFontProperty::operator=(const CTextLayer::CProperty& property)
{
    // Takes the font fields from a plain property, as the converting constructor does.
    CTextLayer::CProperty::operator=(property);
    return *this;
}

CFontProperty::~CFontProperty() = default;

int32_t CFontProperty::PercentToFixed(int32_t percent)
{
    // Unsigned arithmetic keeps the 32-bit wrap of huge percentages defined.
    const uint32_t whole = uint32_t(percent / 100) << 16;
    // Example: 150 gives 0x10000 + 50 * 65536 / 100 = 0x18000, that is 1.5; -50 gives 0 +
    // (-32768), whose uint32_t 0xFFFF8000 reads back as -32768, that is -0.5. The product stays
    // within int, being at most 99 * 65536 in size.
    const uint32_t part = uint32_t(((percent % 100) * 65536) / 100);
    return int32_t(whole + part);
}

void CFontProperty::Save(CSerializer* archive)
{
    // Each field goes under its own number, not in number order; Load must read each field under
    // the same number, and a new field needs a free one, since 1 to 31, 33 and 34 are taken.
    archive->Write(left, 3);
    archive->Write(top, 4);
    archive->Write(width, 5);
    archive->Write(height, 6);
    archive->Write(entirealpha, 10);
    archive->Write(entireanchorx, 7);
    archive->Write(entireanchory, 8);
    archive->Write(anchorcenter, 9);
    archive->Write(entirexscale, 11);
    archive->Write(entireyscale, 12);
    archive->Write(entirerotate, 13);
    archive->Write(layermode, 14);
    archive->Write(visible, 15);
    archive->Write(alpha, 16);
    archive->Write(xscale, 17);
    archive->Write(yscale, 18);
    archive->Write(rotate, 19);
    // Faces are written whatever their length; Load decides whether to take them.
    archive->WriteString(face, 1);
    archive->WriteString(rubyface, 2);
    archive->Write(size, 20);
    archive->Write(rubysize, 21);
    archive->Write(spacetop, 22);
    archive->Write(spacemiddle, 23);
    archive->Write(spacebottom, 24);
    archive->Write(kerning, 33);
    archive->Write(rubykerning, 34);
    archive->Write(color, 25);
    archive->Write(shadowcolor, 26);
    archive->Write(outlinecolor, 27);
    archive->Write(align, 28);
    archive->Write(style, 29);
    archive->Write(vertical, 30);
    archive->Write(hung, 31);
}

void CFontProperty::Load(CSerializer* archive)
{
    // The numbers here must match Save's, field for field.
    archive->Read(left, 3);
    archive->Read(top, 4);
    archive->Read(width, 5);
    archive->Read(height, 6);
    archive->Read(entirealpha, 10);
    archive->Read(entireanchorx, 7);
    archive->Read(entireanchory, 8);
    archive->Read(anchorcenter, 9);
    archive->Read(entirexscale, 11);
    archive->Read(entireyscale, 12);
    archive->Read(entirerotate, 13);
    archive->Read(layermode, 14);
    archive->Read(visible, 15);
    archive->Read(alpha, 16);
    archive->Read(xscale, 17);
    archive->Read(yscale, 18);
    archive->Read(rotate, 19);
    // A damaged string must not leave a half-read face behind.
    std::string text;
    // A false result from ReadString is taken as success; on true, or on a text longer than
    // kMaxFaceBytes, face keeps its previous value.
    if (!archive->ReadString(text, 1) && text.size() <= kMaxFaceBytes)
        face = text;
    // text may still hold the face read above, but it is copied only when this read succeeded.
    if (!archive->ReadString(text, 2) && text.size() <= kMaxFaceBytes)
        rubyface = text;
    archive->Read(size, 20);
    archive->Read(rubysize, 21);
    archive->Read(spacetop, 22);
    archive->Read(spacemiddle, 23);
    archive->Read(spacebottom, 24);
    archive->Read(kerning, 33);
    archive->Read(rubykerning, 34);
    archive->Read(color, 25);
    archive->Read(shadowcolor, 26);
    archive->Read(outlinecolor, 27);
    archive->Read(align, 28);
    archive->Read(style, 29);
    archive->Read(vertical, 30);
    archive->Read(hung, 31);
}

void CFontProperty::ApplyAttributes(const std::map<std::string, std::string>& attributes)
{
    // Tables of attribute names and pointers to members let one loop handle each group of fields
    // that share a parser.
    struct DecimalField {
        const char* key;
        int32_t CTextLayer::CProperty::*field;
    };
    // Plain 32-bit fields take the attribute's leading decimal, saturated: "12px" gives 12, "px"
    // gives 0.
    static const DecimalField decimals[] = {
        {"left", &CProperty::left},
        {"top", &CProperty::top},
        {"width", &CProperty::width},
        {"height", &CProperty::height},
        {"entirealpha", &CProperty::entirealpha},
        {"entireanchorx", &CProperty::entireanchorx},
        {"entireanchory", &CProperty::entireanchory},
        {"entirerotate", &CProperty::entirerotate},
        {"alpha", &CProperty::alpha},
        {"rotate", &CProperty::rotate},
    };
    for (const DecimalField& d : decimals) {
        if (const std::string* value = Find(attributes, d.key))
            this->*d.field = ParseDecimal(*value);
    }
    // Only the low 8 bits are kept: "300" gives 44, and "-1" gives 255.
    if (const std::string* value = Find(attributes, "size"))
        size = uint8_t(uint32_t(ParseDecimal(*value)) & 0xFF);
    if (const std::string* value = Find(attributes, "rubysize"))
        rubysize = uint8_t(uint32_t(ParseDecimal(*value)) & 0xFF);

    // Spacing and kerning take the same decimal parse as the fields above.
    static const DecimalField spacing[] = {
        {"spacetop", &CProperty::spacetop},
        {"spacemiddle", &CProperty::spacemiddle},
        {"spacebottom", &CProperty::spacebottom},
        {"kerning", &CProperty::kerning},
        {"rubykerning", &CProperty::rubykerning},
    };
    for (const DecimalField& d : spacing) {
        if (const std::string* value = Find(attributes, d.key))
            this->*d.field = ParseDecimal(*value);
    }

    // Percentages become 16.16 fixed point: "150" stores 0x18000.
    static const DecimalField percents[] = {
        {"entirexscale", &CProperty::entirexscale},
        {"entireyscale", &CProperty::entireyscale},
        {"xscale", &CProperty::xscale},
        {"yscale", &CProperty::yscale},
    };
    for (const DecimalField& d : percents) {
        if (const std::string* value = Find(attributes, d.key))
            this->*d.field = PercentToFixed(ParseDecimal(*value));
    }

    struct HexField {
        const char* key;
        uint32_t CTextLayer::CProperty::*field;
    };
    // Colours are read as hex, either case, with an optional 0x: "0xFF8000" and "ff8000" both
    // store 0xFF8000.
    static const HexField colours[] = {
        {"color", &CProperty::color},
        {"shadowcolor", &CProperty::shadowcolor},
        {"outlinecolor", &CProperty::outlinecolor},
    };
    for (const HexField& h : colours) {
        if (const std::string* value = Find(attributes, h.key))
            this->*h.field = ParseHex(*value);
    }

    const std::string* faceValue = Find(attributes, "face");
    // A face over kMaxFaceBytes is ignored and the current face stays; an empty value is taken.
    if (faceValue != nullptr && faceValue->size() <= kMaxFaceBytes)
        face = *faceValue;
    const std::string* rubyFaceValue = Find(attributes, "rubyface");
    if (rubyFaceValue != nullptr && rubyFaceValue->size() <= kMaxFaceBytes)
        rubyface = *rubyFaceValue;

    struct FlagField {
        const char* key;
        bool CTextLayer::CProperty::*field;
    };
    static const FlagField flags[] = {
        {"anchorcenter", &CProperty::anchorcenter},
        {"visible", &CProperty::visible},
        {"vertical", &CProperty::vertical},
        {"hung", &CProperty::hung},
    };
    for (const FlagField& f : flags) {
        if (const std::string* value = Find(attributes, f.key))
            this->*f.field = ParseDecimal(*value) != 0;
    }

    if (const std::string* value = Find(attributes, "layermode")) {
        static const struct {
            const char* name;
            int32_t mode;
        } modes[] = {
            {"normal", IDisplayObject::LAYERMODE_NORMAL},
            {"add", IDisplayObject::LAYERMODE_ADD},
            {"screen", IDisplayObject::LAYERMODE_SCREEN},
            {"multiply", IDisplayObject::LAYERMODE_MULTIPLY},
        };
        for (const auto& m : modes) {
            // Names match exactly, case included; an unknown name leaves layermode as it was.
            if (*value == m.name) {
                layermode = m.mode;
                break;
            }
        }
    }

    if (const std::string* value = Find(attributes, "align")) {
        static const struct {
            const char* name;
            ALIGN align;
        } aligns[] = {
            {"left", ALIGN_LEFT},
            {"center", ALIGN_CENTER},
            {"right", ALIGN_RIGHT},
            {"equalize", ALIGN_EQUALIZE},
        };
        for (const auto& a : aligns) {
            // As with layermode, an unknown name leaves align unchanged.
            if (*value == a.name) {
                align = a.align;
                break;
            }
        }
    }

    if (const std::string* value = Find(attributes, "style")) {
        static const struct {
            const char* word;
            uint32_t bits;
        } words[] = {
            {"single", STYLE_SINGLE},
            {"shadow", STYLE_SHADOW},
            {"outline", STYLE_OUTLINE},
            {"bold", STYLE_BOLD},
            {"italic", STYLE_ITALIC},
            {"underline", STYLE_UNDERLINE},
            {"strikeout", STYLE_STRIKEOUT},
            {"outline_shadow", STYLE_SHADOW | STYLE_OUTLINE},
        };
        std::vector<std::string> pieces;
        // Split on commas without trimming: "bold,italic" sets both bits, but in "bold, italic"
        // the piece " italic" matches no word and is skipped. Through c_str, a zero byte ends the
        // list.
        Split(value->c_str(), pieces, ",");
        // Words only add bits; replacing the whole property is what removes them.
        for (const std::string& piece : pieces) {
            for (const auto& w : words) {
                if (piece == w.word) {
                    style |= w.bits;
                    break;
                }
            }
        }
    }
}

// Returns true when nothing was kept and false when font was replaced.
bool CFontProperty::TryGetKeptFont(const std::map<std::string, std::string>& attributes, CFontProperty& font)
{
    // The face is always among the fields written; a bare [fontinit] has no attributes at all.
    if (attributes.count("face") == 0) {
        return true;
    }
    // Over the defaults, as the style words only add bits.
    CFontProperty kept;
    // Starting from the default constructor, every field the attributes leave out takes its
    // default, not font's old value.
    kept.ApplyAttributes(attributes);
    // font is assigned only once the whole set has been applied to kept.
    font = kept;
    return false;
}

} // namespace vordane
