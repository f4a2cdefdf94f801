#pragma once

#include <memory>

#include "classes/common/graphics/ISurface.h"
#include "classes/common/memory/CMemoryBudget.h"

namespace vordane {

// A surface in plain memory: rows follow one another with no gap (pitch = width x bytes per pixel).
// A new surface has no pixels, measures 0 x 0 and reports PIXEL_BITS_32.
class CSurface : public ISurface {
public:
    // Largest pixel buffer Init agrees to make. Sizes come from image files, so a corrupt header
    // must give a failure rather than an enormous allocation; this also keeps GetSize within 32 bits.
    static constexpr int64_t MAX_BYTES = int64_t(1) << 30;

    CSurface();
    ~CSurface() override;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    // Fails (true) for an unknown format, a negative width or height, a buffer above MAX_BYTES, or
    // one the memory or work budget in force refuses (CMemoryBudget, CWorkBudget: a unit of work
    // a byte); the surface is then 0 x 0 without pixels. A width or height of 0 makes an empty
    // surface of that size without pixels (GetLine gives null). The new pixels are all 0.
    bool Init(int32_t width, int32_t height, PIXEL_BITS bits, int32_t flags) override;
    PIXEL_BITS GetPixelBits() const override;
    int32_t GetBytesPerPixel() const override;
    int32_t GetPitch() const override;
    int32_t GetSize() const override;
    // A lock for writing, Init, Fill and Clear mark the frame changed (CFrameChanges): the
    // pixels may be on screen.
    void Lock() override;
    void LockReadOnly() override;
    void Unlock() override;
    uint8_t* GetLine(int32_t y) override;
    uint32_t GetPixel(const IPoint& p) override;
    void Fill(uint32_t value) override;
    void Clear() override;

    // What the pixels are charged to (CMemoryBudget); empty when nothing is.
    const CMemoryBudget::Charge& GetCharge() const { return m_charge; }
    // For a picture that the surface cache keeps while nobody shows it, and hands out again: its
    // pixels give up their charge, or charge the budget in force anew (none: nothing). TRUE when
    // that budget refuses them; the surface keeps its pixels then, uncharged, and must not be shown.
    void GiveUpCharge() { m_charge.reset(); }
    bool ChargeHeldPixels();

protected:
    // Charges the bytes of new pixels in place of the pixels before (CMemoryBudget::ChargeInForce),
    // and as many units of work (CWorkBudget::ChargeInForce); 0 bytes only give up the charge.
    // TRUE when a budget refuses them: they must not be taken, and the old charge is given up.
    bool ChargePixels(int64_t bytes);

private:
    struct FreePixels {
        void operator()(uint8_t* pixels) const;
    };

    std::unique_ptr<uint8_t, FreePixels> m_pixels;
    int32_t m_width;
    int32_t m_height;
    PIXEL_BITS m_bits;
    int32_t m_flags;
    // No row has been handed out since Init: the pixels are still the zeros the system gave,
    // which a Clear need not write again. A large surface that is cleared and then only partly
    // drawn (a glyph atlas, a frame of a small scene) then never touches its other pages.
    bool m_untouched;
    CMemoryBudget::Charge m_charge;
    // What the pixels take, as last charged (a texture may take more than its picture).
    uint64_t m_pixelBytes;
};

} // namespace vordane
