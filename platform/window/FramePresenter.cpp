#include "platform/window/FramePresenter.h"

#include <SDL.h>

#include "platform/window/Window.h"

namespace vordane::platform {

FramePresenter::FramePresenter()
    : m_window(nullptr),
      m_sdlWindow(nullptr),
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
    return m_sdlWindow && IsWindow(m_window) && GetSdlWindow(m_window) == m_sdlWindow;
}

bool FramePresenter::Open(HWND window, int width, int height)
{
    Close();
    SDL_Window* sdl = GetSdlWindow(window);
    if (!sdl || width < 1 || height < 1)
        return true;
    m_window = window;
    m_sdlWindow = sdl;
    m_renderer = SDL_GetRenderer(sdl);
    m_ownsRenderer = m_renderer == nullptr;
    if (!m_renderer) {
        m_renderer = SDL_CreateRenderer(sdl, -1, 0);
        if (!m_renderer)
            m_renderer = SDL_CreateRenderer(sdl, -1, SDL_RENDERER_SOFTWARE);
    }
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
    m_width = width;
    m_height = height;
    return false;
}

void FramePresenter::Close()
{
    if (WindowAlive()) {
        if (m_texture)
            SDL_DestroyTexture(m_texture);
        if (m_renderer && m_ownsRenderer)
            SDL_DestroyRenderer(m_renderer);
    }
    m_window = nullptr;
    m_sdlWindow = nullptr;
    m_renderer = nullptr;
    m_texture = nullptr;
    m_ownsRenderer = false;
    m_width = 0;
    m_height = 0;
}

bool FramePresenter::IsOpen() const { return m_texture != nullptr; }

bool FramePresenter::Present(const uint8_t* pixels, int pitch, int sourceX, int sourceY,
                             int destinationX, int destinationY, int width, int height)
{
    if (!m_texture || !pixels || !WindowAlive() || width < 1 || height < 1)
        return true;
    const auto inside = [this](int x, int y, int w, int h) {
        return x >= 0 && y >= 0 && int64_t(x) + w <= m_width && int64_t(y) + h <= m_height;
    };
    if (!inside(sourceX, sourceY, width, height) ||
        !inside(destinationX, destinationY, width, height) || pitch < m_width * 4)
        return true;
    const SDL_Rect block = {destinationX, destinationY, width, height};
    const uint8_t* first = pixels + size_t(sourceY) * size_t(pitch) + size_t(sourceX) * 4;
    if (SDL_UpdateTexture(m_texture, &block, first, pitch) != 0)
        return true;
    const SDL_Rect frame = {0, 0, m_width, m_height};
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderCopy(m_renderer, m_texture, nullptr, &frame);
    SDL_RenderPresent(m_renderer);
    return false;
}

} // namespace vordane::platform
