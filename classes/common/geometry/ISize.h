#pragma once

#include <cstdint>

namespace vordane {

// Width and height of anything with an extent: rectangles, surfaces, display objects.
class ISize {
public:
    virtual ~ISize() = default;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;

protected:
    ISize() = default;
    ISize(const ISize&) = default;
    ISize& operator=(const ISize&) = default;
};

} // namespace vordane
