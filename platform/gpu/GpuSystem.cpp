#include "platform/gpu/GpuSystem.h"

#include <SDL.h>

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSimulation.h"

namespace vordane::platform {

std::shared_ptr<GpuSystem> GpuSystem::Create()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return std::shared_ptr<GpuSystem>(new GpuSystem());
}

GpuResult GpuSystem::GetAdapterDisplayMode(int32_t adapter, GpuDisplayMode& mode) const
{
    SDL_DisplayMode desktop{};
    if (adapter != GPUADAPTER_DEFAULT || SDL_GetDesktopDisplayMode(0, &desktop) != 0)
        return GPUERR_NOTAVAILABLE;
    mode.width = desktop.w;
    mode.height = desktop.h;
    mode.refreshRate = desktop.refresh_rate;
    mode.format = GPUFMT_X8R8G8B8;
    return GPU_OK;
}

GpuResult GpuSystem::CreateDevice(int32_t adapter, HWND focusWindow, uint32_t behaviour,
                                  GpuPresentParameters& parameters,
                                  std::shared_ptr<GpuDevice>& device) const
{
    device.reset();
    if (adapter != GPUADAPTER_DEFAULT || parameters.backBufferWidth < 1 ||
        parameters.backBufferHeight < 1)
        return GPUERR_INVALIDCALL;
    if ((behaviour & (GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_SOFTWARE_VERTEXPROCESSING)) ==
        0)
        return GPUERR_INVALIDCALL;
    if (GetGpuSimulation().deviceUnavailable)
        return GPUERR_NOTAVAILABLE;
    const HWND window = parameters.deviceWindow ? parameters.deviceWindow : focusWindow;
    GpuResult result = GPU_OK;
    std::shared_ptr<GpuContext> context = GpuContext::Create(
        window, (behaviour & GPUCREATE_HARDWARE_VERTEXPROCESSING) != 0, result);
    if (!context)
        return result;
    GpuCaps caps{};
    caps.textureCaps =
        GetGpuSimulation().requirePow2 || !context->npotTextures ? GPUPTEXTURECAPS_POW2 : 0;
    caps.maxTextureWidth = context->maxTextureSize;
    caps.maxTextureHeight = context->maxTextureSize;
    std::shared_ptr<GpuDevice> made(new GpuDevice(context, caps));
    result = made->MakeBackBuffer(parameters);
    if (GpuFailed(result))
        return result;
    device = made;
    return GPU_OK;
}

} // namespace vordane::platform
