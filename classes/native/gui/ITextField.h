#pragma once

#include <functional>
#include <string>

namespace vordane {

// A one-line edit field laid over the game window.
class ITextField {
public:
    virtual ~ITextField() = default;
    // Makes the field at the first call, moves and resizes it at later ones. TRUE ON FAILURE.
    virtual bool Create(int x, int y, int width, int height, const std::string& text) = 0;
    virtual int GetX() const = 0;
    virtual int GetY() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual std::string GetText() const = 0;
    virtual void SetOnChange(std::function<void(const std::string&)> onChange) = 0;
    virtual void SetOnEnter(std::function<void()> onEnter) = 0;
};

} // namespace vordane
