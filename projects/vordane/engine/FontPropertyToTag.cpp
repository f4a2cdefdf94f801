/*
 * Turns a font property into the fields of a [font] tag, once as comma-separated tag data and once
 * as a key-to-value map. Both come from the one ordered field list that FontFields builds, so they
 * carry the same keys and values. Only the tag string escapes the commas inside the style value,
 * and only the map loses the order, since it sorts by key. Scales are written in whole percent and
 * colors in hexadecimal.
 */
#include "projects/vordane/engine/FontPropertyToTag.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "classes/common/text/ReplaceAll.h"
#include "projects/vordane/engine/FixedToPercent.h"

namespace vordane {

namespace {

// A vector rather than a map keeps the fields in the order they are added, and that is the order
// written into the tag data.
typedef std::vector<std::pair<const char*, std::string>> Fields;

void AddInt(Fields& fields, const char* key, int32_t value)
{
    fields.emplace_back(key, std::to_string(value));
}

void AddColor(Fields& fields, const char* key, uint32_t color)
{
    // Sixteen bytes hold "0x", the eight hex digits of any 32-bit color and the terminator;
    // 0xff0000 is written as "0xFF0000".
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned int>(color));
    fields.emplace_back(key, text);
}

void AddFlag(Fields& fields, const char* key, bool on)
{
    fields.emplace_back(key, on ? "1" : "0");
}

const char* LayerModeName(int32_t mode)
{
    // Mode 3 and every value not listed have no name, so the caller leaves the key out.
    switch (mode) {
    case 0: return "normal";
    case 1: return "add";
    case 2: return "multiply";
    case 4: return "screen";
    default: return nullptr;
    }
}

const char* AlignName(int32_t align)
{
    switch (align) {
    case 0: return "left";
    case 1: return "center";
    case 2: return "right";
    case 3: return "equalize";
    default: return nullptr;
    }
}

// Every field [font] accepts, in the order of the tag's data; the style names joined by ",".
Fields FontFields(const CFontProperty& font)
{
    Fields fields;
    AddInt(fields, "left", font.left);
    AddInt(fields, "top", font.top);
    AddInt(fields, "width", font.width);
    AddInt(fields, "height", font.height);
    AddInt(fields, "entirealpha", font.entirealpha);
    AddInt(fields, "entireanchorx", font.entireanchorx);
    AddInt(fields, "entireanchory", font.entireanchory);
    AddInt(fields, "entirerotate", font.entirerotate);
    AddInt(fields, "alpha", font.alpha);
    AddInt(fields, "rotate", font.rotate);
    AddInt(fields, "size", font.size);
    AddInt(fields, "rubysize", font.rubysize);
    AddInt(fields, "spacetop", font.spacetop);
    AddInt(fields, "spacemiddle", font.spacemiddle);
    AddInt(fields, "spacebottom", font.spacebottom);
    AddInt(fields, "kerning", font.kerning);
    AddInt(fields, "rubykerning", font.rubykerning);
    // A scale of 0x18000 is written as 150.
    AddInt(fields, "entirexscale", FixedToPercent(font.entirexscale));
    AddInt(fields, "entireyscale", FixedToPercent(font.entireyscale));
    AddInt(fields, "xscale", FixedToPercent(font.xscale));
    AddInt(fields, "yscale", FixedToPercent(font.yscale));
    AddColor(fields, "color", font.color);
    AddColor(fields, "shadowcolor", font.shadowcolor);
    AddColor(fields, "outlinecolor", font.outlinecolor);
    fields.emplace_back("face", font.face);
    fields.emplace_back("rubyface", font.rubyface);
    AddFlag(fields, "anchorcenter", font.anchorcenter);
    AddFlag(fields, "visible", font.visible);
    AddFlag(fields, "vertical", font.vertical);
    AddFlag(fields, "hung", font.hung);
    if (const char* mode = LayerModeName(font.layermode))
        fields.emplace_back("layermode", mode);
    // Unlike the layer mode, the alignment keeps its key: an unknown one gives an empty word,
    // which [font] ignores.
    const char* align = AlignName(font.align);
    fields.emplace_back("align", align != nullptr ? align : "");

    // The table's order fixes the order of names in the style value: bold and italic together give
    // "bold,italic", and no bit set gives an empty value.
    static const struct {
        uint32_t bit;
        const char* name;
    } kStyles[] = {
        {CTextLayer::CProperty::STYLE_SINGLE, "single"},       {CTextLayer::CProperty::STYLE_SHADOW, "shadow"},
        {CTextLayer::CProperty::STYLE_OUTLINE, "outline"},     {CTextLayer::CProperty::STYLE_BOLD, "bold"},
        {CTextLayer::CProperty::STYLE_ITALIC, "italic"},       {CTextLayer::CProperty::STYLE_UNDERLINE, "underline"},
        {CTextLayer::CProperty::STYLE_STRIKEOUT, "strikeout"},
    };
    std::string styles;
    for (const auto& style : kStyles) {
        if ((font.style & style.bit) == 0)
            continue;
        if (!styles.empty())
            styles += ',';
        styles += style.name;
    }
    fields.emplace_back("style", styles);
    return fields;
}

} // namespace

std::string FontPropertyToTag(const CFontProperty& font)
{
    std::string data = "font";
    // With left 0 and top 0 the data begins "font,left,0,top,0". Each field adds a comma, its key,
    // a comma and its value.
    for (const auto& field : FontFields(font)) {
        data += ',';
        data += field.first;
        data += ',';
        // The style names stay one value; the other values are written as they are.
        data += std::strcmp(field.first, "style") == 0 ? ReplaceAll(field.second, ",", "\\,") : field.second;
    }
    return data;
}

std::map<std::string, std::string> FontPropertyToAttributes(const CFontProperty& font)
{
    std::map<std::string, std::string> attributes;
    for (auto& field : FontFields(font)) {
        // Each key appears once in the list, so no entry is overwritten; the values are moved out
        // of the temporary list.
        attributes[field.first] = std::move(field.second);
    }
    return attributes;
}

} // namespace vordane
