#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace vordane::platform {

// Shows frames composed in memory (32-bit pixels in B, G, R, x byte order; the fourth byte is
// never shown) in one of our top-level windows, through an SDL streaming texture of the frame's
// size. The frame is drawn unscaled at the client area's top-left corner, whatever the window's
// size is later. One thread uses it, like the rest of the windowing layer.
class FramePresenter {
public:
    FramePresenter();
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    // Prepares frames of width x height for the window; true on failure (no SDL window, an empty
    // size, or SDL refusing a renderer or the texture). Replaces what an earlier Open made.
    bool Open(HWND window, int width, int height);
    void Close();
    bool IsOpen() const;

    // Copies a width x height block of the frame, whose rows start at pixels and follow each other
    // every pitch bytes, from (sourceX, sourceY) of the frame to (destinationX, destinationY) of
    // the window, and shows the window's content. True on failure; a block that does not lie
    // inside the frame is refused.
    bool Present(const uint8_t* pixels, int pitch, int sourceX, int sourceY, int destinationX,
                 int destinationY, int width, int height);

private:
    // Whether the window we opened for still exists; after it is gone nothing of SDL is touched.
    bool WindowAlive() const;

    HWND m_window;
    SDL_Window* m_sdlWindow;
    SDL_Renderer* m_renderer;
    SDL_Texture* m_texture;
    bool m_ownsRenderer;
    int m_width;
    int m_height;
};

} // namespace vordane::platform
