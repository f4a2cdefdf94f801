/*
 * Shows a frame kept in the caller's memory in a window, unscaled at the top-left corner. Open
 * picks one of two paths and records the window, its SDL window and the frame size. It uses the
 * window's own frame buffer when the window has no renderer and SDL provides a surface; otherwise
 * it uses a renderer, which is either borrowed or created here, and a streaming texture. Present
 * checks the block, points at its first pixel and hands off to PresentToSurface or
 * PresentToRenderer. Close forgets everything and frees SDL objects only while the window still
 * exists. ReadPresentedPixels reads back through the same two paths.
 */
#include "platform/window/FramePresenter.h"

#include <SDL.h>

#include "platform/window/Window.h"

namespace vordane::platform {

namespace {

// A frame buffer made by the system itself; SDL would otherwise put a GL texture behind the
// window surface, loading GL for a program that draws in software.
SDL_Surface* NativeWindowSurface(SDL_Window* window)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_GetWindowSurface(window);
}

} // namespace

FramePresenter::FramePresenter()
    : m_window(nullptr),
      m_sdlWindow(nullptr),
      m_surface(false),
      m_renderer(nullptr),
      m_texture(nullptr),
      m_ownsRenderer(false),
      m_width(0),
      m_height(0)
{
}

FramePresenter::~FramePresenter() { Close(); }

bool FramePresenter::WindowAlive() const
{
    // Comparing the handle's current SDL window with the one stored at Open refuses a handle whose
    // SDL window has changed.
    return m_sdlWindow && IsWindow(m_window) && GetSdlWindow(m_window) == m_sdlWindow;
}

bool FramePresenter::Open(HWND window, int width, int height)
{
    // Releases the texture and any renderer from an earlier Open before anything is checked, so a
    // failed Open always leaves the presenter closed.
    Close();
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl || width < 1 || height < 1)
        return true;
    m_window = window;
    m_sdlWindow = sdl;
    m_width = width;
    m_height = height;
    m_renderer = SDL_GetRenderer(sdl);
    // The frame-buffer path is taken only when the window has no renderer yet; a window that
    // already has one always goes through that renderer.
    if (!m_renderer && NativeWindowSurface(sdl)) {
        m_surface = true;
        return false;
    }
    // A renderer found on the window is borrowed and never destroyed here; only one created below
    // is owned.
    m_ownsRenderer = m_renderer == nullptr;
    if (!m_renderer) {
        m_renderer = SDL_CreateRenderer(sdl, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    }
    // If both the default and the software renderer fail, Close resets every field, so IsOpen
    // reports false.
    if (!m_renderer) {
        Close();
        return true;
    }
    // XRGB8888 is B, G, R, x in memory on little-endian machines and ignores the fourth byte.
    m_texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
    if (!m_texture) {
        Close();
        return true;
    }
    return false;
}

void FramePresenter::Close()
{
    // When the window is gone, the texture and renderer pointers are dropped without any call into
    // SDL.
    if (WindowAlive()) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer && m_ownsRenderer)
            SDL_DestroyRenderer(m_renderer);
    }
    m_window = nullptr;
    m_sdlWindow = nullptr;
    m_surface = false;
    m_renderer = nullptr;
    m_texture = nullptr;
    m_ownsRenderer = false;
    m_width = 0;
    m_height = 0;
}

bool FramePresenter::IsOpen() const { return m_surface || m_texture != nullptr; }

bool FramePresenter::Present(const uint8_t* pixels, int pitch, int sourceX, int sourceY,
                             int destinationX, int destinationY, int width, int height)
{
    // IsOpen is true for the surface path or once a texture exists, so a half-finished Open is
    // refused here.
    if (!IsOpen() || !pixels || !WindowAlive() || width < 1 || height < 1)
        return true;
    // The sums are taken in 64 bits so a huge offset cannot wrap past the check; for a 640x480
    // frame, x 600 with w 50 reaches 650 and is refused.
    const auto inside = [this](int x, int y, int w, int h) {
        return x >= 0 && y >= 0 && int64_t(x) + w <= m_width && int64_t(y) + h <= m_height;
    };
    if (!inside(sourceX, sourceY, width, height) ||
        !inside(destinationX, destinationY, width, height) || pitch < m_width * 4)
        return true;
    // With a pitch of 2560 and source (10, 2), the block starts 2*2560 + 10*4 = 5160 bytes into
    // pixels.
    const uint8_t* first = pixels + size_t(sourceY) * size_t(pitch) + size_t(sourceX) * 4;
    const bool failed = m_surface
                            ? PresentToSurface(first, pitch, destinationX, destinationY, width, height)
                            : PresentToRenderer(first, pitch, destinationX, destinationY, width, height);
    // The window's content is marked valid only when the copy was shown.
    if (!failed)
        ValidateRect(m_window);
    return failed;
}

bool FramePresenter::PresentToSurface(const uint8_t* first, int pitch, int destinationX,
                                      int destinationY, int width, int height)
{
    // The window's buffer is made again after a size change; asking each time finds it.
    SDL_Surface* target = NativeWindowSurface(m_sdlWindow);
    if (!target)
        return true;
    // Wraps the caller's block in a surface over the same memory, with the caller's pitch; the
    // blit only reads from it.
    SDL_Surface* block = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(first), width,
                                                            height, 32, pitch, SDL_PIXELFORMAT_RGB888);
    if (!block)
        return true;
    SDL_Rect to = {destinationX, destinationY, width, height};
    const int copied = SDL_BlitSurface(block, nullptr, target, &to);
    SDL_FreeSurface(block);
    if (copied != 0)
        return true;
    // Beyond the frame the window is black, as the renderer's clear leaves it.
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    // For an 800x600 buffer and a 640x480 frame, the strip on the right is {640, 0, 160, 600}; the
    // strip below is {0, 480, 640, 120}, so the corner is filled once.
    if (target->w > m_width) {
        const SDL_Rect right = {m_width, 0, target->w - m_width, target->h};
        SDL_FillRect(target, &right, black);
    }
    if (target->h > m_height) {
        const SDL_Rect below = {0, m_height, m_width, target->h - m_height};
        SDL_FillRect(target, &below, black);
    }
    return SDL_UpdateWindowSurface(m_sdlWindow) != 0;
}

bool FramePresenter::PresentToRenderer(const uint8_t* first, int pitch, int destinationX,
                                       int destinationY, int width, int height)
{
    const SDL_Rect block = {destinationX, destinationY, width, height};
    // Only the block's part of the texture changes; the rest keeps what earlier Present calls
    // wrote.
    if (SDL_UpdateTexture(m_texture, &block, first, pitch) != 0)
        return true;
    const SDL_Rect frame = {0, 0, m_width, m_height};
    // Clearing to black first leaves every part of the window outside the frame black, while the
    // texture is drawn at its own size in the corner.
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &frame);
    SDL_RenderPresent(m_renderer);
    return false;
}

bool ReadPresentedPixels(HWND window, int x, int y, int width, int height, uint32_t* pixels)
{
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl || !pixels || width < 1 || height < 1)
        return true;
    const SDL_Rect area = {x, y, width, height};
    // A window with a renderer is read back through that renderer, so the rectangle is passed on
    // without any bounds check here.
    if (SDL_Renderer* renderer = SDL_GetRenderer(sdl))
        return SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_RGB888, pixels, width * 4) != 0;
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    // On the surface path, a rectangle that reaches outside the window surface is refused before
    // anything is copied.
    if (!surface || x < 0 || y < 0 || x + width > surface->w || y + height > surface->h)
        return true;
    // Wraps the caller's buffer with a pitch of width*4, so the blit converts the pixels straight
    // into pixels.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, width * 4,
                                                          SDL_PIXELFORMAT_RGB888);
    if (!out)
        return true;
    SDL_Rect from = area;
    const int failed = SDL_BlitSurface(surface, &from, out, nullptr);
    SDL_FreeSurface(out);
    if (failed != 0)
        return true;
    // The fourth byte of an RGB888 pixel is not shown, so it is cleared to give 0x00RRGGBB values.
    for (int i = 0; i < width * height; ++i)
        pixels[i] &= 0x00FFFFFFu;
    return false;
}

} // namespace vordane::platform
