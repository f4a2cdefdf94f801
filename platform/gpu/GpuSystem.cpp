/*
 * Guesses, before GL is loaded, whether only processor-drawn GL exists, and creates devices.
 * IsSoftwareGlOnly honours a pinned rasteriser first, then the allow switch, then Mesa's
 * environment switches, and finally access to device nodes. CreateDevice checks its arguments and
 * the simulation switches, gets a GL context for the window, fills the caps from that context and
 * the rasteriser setting, and hands the device out only once its back buffer exists.
 */
#include "platform/gpu/GpuSystem.h"

#include <SDL.h>
#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSimulation.h"

namespace vordane::platform {

namespace {

// Empty, "0" and "false" count as unset; the comparison is case-sensitive, so "FALSE" or "no"
// count as set.
bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0 &&
           std::strcmp(value, "false") != 0;
}

// A device node that a GL driver for graphics hardware opens, and that we may open.
bool HasGraphicsDevice()
{
    glob_t found{};
    bool any = false;
    // Stops at the first render node that can be opened for reading and writing; a node that
    // exists but cannot be opened that way does not count.
    if (glob("/dev/dri/renderD*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc && !any; ++i)
            any = access(found.gl_pathv[i], R_OK | W_OK) == 0;
    }
    globfree(&found);
    // The NVIDIA control node is only consulted when no render node was usable.
    return any || access("/dev/nvidiactl", R_OK | W_OK) == 0;
}

} // namespace

bool GpuSystem::IsSoftwareGlOnly()
{
    // A pinned value answers at once; only GPURASTERISER_DETECT goes on to look at the machine.
    switch (GetGpuRasteriser()) {
    case GPURASTERISER_HARDWARE:
    case GPURASTERISER_SOFTWARE_BEHIND_DEVICE: return false;
    case GPURASTERISER_SOFTWARE: return true;
    case GPURASTERISER_DETECT: break;
    }
    // The allow switch wins over every software hint below, LIBGL_ALWAYS_SOFTWARE included.
    if (IsSoftwareGlAllowed())
        return false;
    const char* driver = std::getenv("GALLIUM_DRIVER");
    // GALLIUM_DRIVER=llvmpipe gives true, while GALLIUM_DRIVER=iris decides nothing and leaves the
    // answer to the device nodes.
    if (Set("LIBGL_ALWAYS_SOFTWARE") ||
        (driver && (std::strcmp(driver, "llvmpipe") == 0 || std::strcmp(driver, "softpipe") == 0)))
        return true;
    return !HasGraphicsDevice();
}

bool GpuSystem::IsSoftwareGlAllowed() { return Set("VORDANE_ALLOW_SOFTWARE_GL"); }

std::shared_ptr<GpuSystem> GpuSystem::Create()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return nullptr;
    return std::shared_ptr<GpuSystem>(new GpuSystem());
}

GpuResult GpuSystem::GetAdapterDisplayMode(int32_t adapter, GpuDisplayMode& mode) const
{
    SDL_DisplayMode desktop{};
    // Only the default adapter exists, and it is SDL's display 0.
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
    // Cleared first so that every failure below leaves the caller's pointer null.
    device.reset();
    if (adapter != GPUADAPTER_DEFAULT || parameters.backBufferWidth < 1 ||
        parameters.backBufferHeight < 1)
        return GPUERR_INVALIDCALL;
    // At least one vertex-processing flag is needed; with both, the hardware flag decides what
    // context is asked for below.
    if ((behaviour & (GPUCREATE_HARDWARE_VERTEXPROCESSING | GPUCREATE_SOFTWARE_VERTEXPROCESSING)) ==
        0)
        return GPUERR_INVALIDCALL;
    // Checked after the arguments, so a bad call still reports GPUERR_INVALIDCALL while this
    // switch is on.
    if (GetGpuSimulation().deviceUnavailable)
        return GPUERR_NOTAVAILABLE;
    const HWND window = parameters.deviceWindow ? parameters.deviceWindow : focusWindow;
    GpuResult result = GPU_OK;
    std::shared_ptr<GpuContext> context = GpuContext::Create(
        window, (behaviour & GPUCREATE_HARDWARE_VERTEXPROCESSING) != 0, result);
    if (!context)
        return result;
    GpuCaps caps{};
    const GpuRasteriser rasteriser = GetGpuRasteriser();
    // Detection trusts what the context reports; a pinned value overrides it, so
    // GPURASTERISER_SOFTWARE_BEHIND_DEVICE gives no GPUDEVCAPS_HWRASTERIZATION even on an
    // accelerated context.
    const bool hardware = rasteriser == GPURASTERISER_DETECT ? !context->softwareRasteriser
                                                             : rasteriser == GPURASTERISER_HARDWARE;
    caps.devCaps = hardware ? GPUDEVCAPS_HWRASTERIZATION : 0;
    // Power-of-two sizes are required when the switch asks for them or the context lacks
    // non-power-of-two textures.
    caps.textureCaps =
        GetGpuSimulation().requirePow2 || !context->npotTextures ? GPUPTEXTURECAPS_POW2 : 0;
    caps.maxTextureWidth = context->maxTextureSize;
    caps.maxTextureHeight = context->maxTextureSize;
    std::shared_ptr<GpuDevice> made(new GpuDevice(context, caps));
    // The device stays local until its back buffer exists, so a failure here hands nothing out.
    result = made->MakeBackBuffer(parameters);
    if (GpuFailed(result))
        return result;
    device = made;
    return GPU_OK;
}

} // namespace vordane::platform
