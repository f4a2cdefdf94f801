#include "projects/vordane/engine/FontPropertyToTag.h"

#include <cstdio>

#include "projects/vordane/engine/FixedToPercent.h"

namespace vordane {

namespace {

void Append(std::string& data, const char* key, const std::string& value)
{
    data += ',';
    data += key;
    data += ',';
    data += value;
}

void AppendInt(std::string& data, const char* key, int32_t value)
{
    Append(data, key, std::to_string(value));
}

void AppendColor(std::string& data, const char* key, uint32_t color)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned int>(color));
    Append(data, key, text);
}

void AppendFlag(std::string& data, const char* key, bool on)
{
    Append(data, key, on ? "1" : "0");
}

const char* LayerModeName(int32_t mode)
{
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

} // namespace

std::string FontPropertyToTag(const CFontProperty& font)
{
    std::string data = "font";
    AppendInt(data, "left", font.left);
    AppendInt(data, "top", font.top);
    AppendInt(data, "width", font.width);
    AppendInt(data, "height", font.height);
    AppendInt(data, "entirealpha", font.entirealpha);
    AppendInt(data, "entireanchorx", font.entireanchorx);
    AppendInt(data, "entireanchory", font.entireanchory);
    AppendInt(data, "entirerotate", font.entirerotate);
    AppendInt(data, "alpha", font.alpha);
    AppendInt(data, "rotate", font.rotate);
    AppendInt(data, "size", font.size);
    AppendInt(data, "rubysize", font.rubysize);
    AppendInt(data, "spacetop", font.spacetop);
    AppendInt(data, "spacemiddle", font.spacemiddle);
    AppendInt(data, "spacebottom", font.spacebottom);
    AppendInt(data, "kerning", font.kerning);
    AppendInt(data, "rubykerning", font.rubykerning);
    AppendInt(data, "entirexscale", FixedToPercent(font.entirexscale));
    AppendInt(data, "entireyscale", FixedToPercent(font.entireyscale));
    AppendInt(data, "xscale", FixedToPercent(font.xscale));
    AppendInt(data, "yscale", FixedToPercent(font.yscale));
    AppendColor(data, "color", font.color);
    AppendColor(data, "shadowcolor", font.shadowcolor);
    AppendColor(data, "outlinecolor", font.outlinecolor);
    Append(data, "face", font.face);
    Append(data, "rubyface", font.rubyface);
    AppendFlag(data, "anchorcenter", font.anchorcenter);
    AppendFlag(data, "visible", font.visible);
    AppendFlag(data, "vertical", font.vertical);
    AppendFlag(data, "hung", font.hung);
    if (const char* mode = LayerModeName(font.layermode))
        Append(data, "layermode", mode);
    // Unlike the layer mode, the alignment keeps its key: an unknown one gives an empty word,
    // which [font] ignores.
    const char* align = AlignName(font.align);
    Append(data, "align", align != nullptr ? align : "");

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
            styles += "\\,";
        styles += style.name;
    }
    Append(data, "style", styles);
    return data;
}

} // namespace vordane
