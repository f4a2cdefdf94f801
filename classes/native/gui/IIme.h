#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vordane {

class CTextLayer;

// Text entry drawn by the game itself into one of its text layers.
class IIme {
public:
    virtual ~IIme() = default;
    // Starts the entry in the layer with an initial text. TRUE ON FAILURE.
    virtual bool Begin(std::shared_ptr<CTextLayer> layer, const std::string& text) = 0;
    // The committed text, in the layer's charset.
    virtual std::string GetText() const = 0;
    virtual void SetOnChange(std::function<void(const std::string&)> onChange) = 0;
    virtual void SetOnEnter(std::function<void()> onEnter) = 0;
};

} // namespace vordane
