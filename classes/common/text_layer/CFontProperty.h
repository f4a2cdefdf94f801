#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <string>

#include "classes/common/archive/ISerializable.h"
#include "classes/common/text_layer/CTextLayer.h"

namespace vordane {

// A text layer's property made storable: the font stacks, the default font, the back log's page
// fonts and saved games hold these. Fields absent from an archive keep their values on Load.
class CFontProperty : public CTextLayer::CProperty, public ISerializable {
public:
    CFontProperty();
    // The defaults, the faces named in the character set's bytes.
    explicit CFontProperty(int32_t charset);
    CFontProperty(const CTextLayer::CProperty& property);
    CFontProperty(const CFontProperty& other);
    CFontProperty& operator=(const CFontProperty& other);
    CFontProperty& operator=(const CTextLayer::CProperty& property);
    ~CFontProperty() override;

    // The longest face (and ruby face) a font takes: far longer than any font's name. A font is
    // copied into the font state of every back-log page it is in force on, so a longer text there
    // would weigh on every save; from a tag or an archive it is left out, as if absent.
    static constexpr std::size_t kMaxFaceBytes = 256;
    // The deepest a stack of fonts gets ([font] over [font] ...): far deeper than any game nests
    // them. The stack is copied into the back log at every page end, so a game that never closes
    // its fonts (or a slot's queue of them) keeps the newest, and the oldest above the first gives way.
    static constexpr std::size_t kMaxStack = 256;
    // Cuts a deeper stack (read from a slot written before the bound) as play would have: the first
    // font and the newest stay.
    static void KeepNewest(std::deque<CFontProperty>& stack)
    {
        if (stack.size() > kMaxStack) {
            stack.erase(stack.begin() + 1, stack.begin() + 1 + static_cast<std::ptrdiff_t>(stack.size() - kMaxStack));
        }
    }

    void Save(CSerializer* archive) override;
    void Load(CSerializer* archive) override;

    // Sets the fields named by the tag attributes that are present; never fails.
    void ApplyAttributes(const std::map<std::string, std::string>& attributes);
    // A recorded [fontinit] carries the font it set as the attributes of every field, faces
    // included; font becomes that font. TRUE (font unchanged) for one without them, as older
    // saves recorded it.
    static bool TryGetKeptFont(const std::map<std::string, std::string>& attributes, CFontProperty& font);

    // A percentage as 16.16 fixed point: 100 -> 0x10000, 50 -> 0x8000, 33 -> 0x547A.
    static int32_t PercentToFixed(int32_t percent);
};

} // namespace vordane
