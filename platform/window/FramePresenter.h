#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace vordane::platform {

// Shows frames composed in memory (32-bit pixels in B, G, R, x byte order; the fourth byte is
// never shown) in one of our top-level windows. The frame is drawn unscaled at the client area's
// top-left corner, whatever the window's size is later; the rest of the client area is black.
// It copies into the window's own frame buffer where the system has one (X11 shared memory, the
// offscreen driver), which needs no GL; elsewhere (Wayland) through an SDL renderer and a
// streaming texture of the frame's size, which may load GL. One thread uses it, like the rest of
// the windowing layer.
class FramePresenter {
public:
    FramePresenter();
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Prepares frames of width x height for the window; true on failure (no SDL window, an empty
    // size, or SDL refusing both ways of showing frames). Replaces what an earlier Open made.
    bool Open(HWND window, int width, int height);
    void Close();
    bool IsOpen() const;

    // Copies a width x height block of the frame, whose rows start at pixels and follow each other
    // every pitch bytes, from (sourceX, sourceY) of the frame to (destinationX, destinationY) of
    // the window, and shows the window's content, which is then valid (ValidateRect). True on
    // failure; a block that does not lie inside the frame is refused.
    bool Present(const uint8_t* pixels, int pitch, int sourceX, int sourceY, int destinationX,
                 int destinationY, int width, int height);

private:
    // Whether the window we opened for still exists; after it is gone nothing of SDL is touched.
    bool WindowAlive() const;
    bool PresentToSurface(const uint8_t* first, int pitch, int destinationX, int destinationY,
                          int width, int height);
    bool PresentToRenderer(const uint8_t* first, int pitch, int destinationX, int destinationY,
                           int width, int height);

    HWND m_window;
    SDL_Window* m_sdlWindow;
    // Either the window's frame buffer is used (m_surface true) or a renderer with a texture.
    bool m_surface;
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture;
    bool m_ownsRenderer;
    int m_width;
    int m_height;
};

// What the window shows now, as 0x00RRGGBB values, width x height from (x, y) of its client area
// into pixels (rows one after another); true when it cannot be read. For tests.
bool ReadPresentedPixels(HWND window, int x, int y, int width, int height, uint32_t* pixels);

} // namespace vordane::platform
