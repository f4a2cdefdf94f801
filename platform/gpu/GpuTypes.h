#pragma once

#include <cstdint>

#include "platform/window/WindowTypes.h"

// Numbers and records of the GPU layer: a small Direct3D-like device (textures, render targets,
// texture stages, sampler and render states, pre-transformed vertices) drawn with OpenGL through
// SDL's GL context. The values are our own; nothing outside the program sees them.
namespace vordane::platform {

// Results: GPU_OK, or one of the failures below.
using GpuResult = int32_t;
constexpr GpuResult GPU_OK = 0;
constexpr GpuResult GPUERR_NOTAVAILABLE = -1;        // no GL context of the kind asked for
constexpr GpuResult GPUERR_INVALIDCALL = -2;         // bad arguments or a call in the wrong state
constexpr GpuResult GPUERR_OUTOFVIDEOMEMORY = -3;    // a texture or buffer could not be made
constexpr GpuResult GPUERR_DEVICELOST = -4;          // lost; cannot be reset yet
constexpr GpuResult GPUERR_DEVICENOTRESET = -5;      // lost; Reset may now bring it back
constexpr GpuResult GPUERR_DRIVERINTERNALERROR = -6; // the driver failed an operation

inline bool GpuFailed(GpuResult result) { return result != GPU_OK; }
// The name of a result ("GPU_OK", "GPUERR_DEVICELOST" ...) and a sentence describing it.
const char* GetGpuErrorName(GpuResult result);
const char* GetGpuErrorDescription(GpuResult result);

// Pixel formats. Locked rows are B, G, R, A (x) bytes, or one alpha byte for GPUFMT_A8.
// Sampling: A8 gives (0, 0, 0, a), X8R8G8B8 gives alpha 1, A8R8G8B8 gives all four.
enum GpuFormat : int32_t {
    GPUFMT_UNKNOWN = 0,
    GPUFMT_A8 = 28,
    GPUFMT_X8R8G8B8 = 22,
    GPUFMT_A8R8G8B8 = 21,
};
// Bytes per pixel of a format, 0 for GPUFMT_UNKNOWN.
int32_t GpuBytesPerPixel(GpuFormat format);

// CreateTexture usage: a render target (not lockable) instead of a lockable texture.
constexpr uint32_t GPUUSAGE_RENDERTARGET = 0x00000001u;
constexpr uint32_t GPUUSAGE_WRITEONLY = 0x00000008u;

// CreateDevice behaviour: hardware asks for an accelerated context, software takes any.
constexpr uint32_t GPUCREATE_MULTITHREADED = 0x00000004u;
constexpr uint32_t GPUCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020u;
constexpr uint32_t GPUCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040u;

constexpr int32_t GPUADAPTER_DEFAULT = 0;

// Presentation interval: wait for the display's refresh, or not.
constexpr int32_t GPUPRESENT_INTERVAL_IMMEDIATE = 0;
constexpr int32_t GPUPRESENT_INTERVAL_ONE = 1;

struct GpuPresentParameters {
    int32_t backBufferWidth;
    int32_t backBufferHeight;
    GpuFormat backBufferFormat;
    int32_t backBufferCount;
    HWND deviceWindow;
    bool windowed;
    int32_t presentationInterval;
};

struct GpuDisplayMode {
    int32_t width;
    int32_t height;
    int32_t refreshRate;
    GpuFormat format;
};

// Texture sizes must be powers of two.
constexpr uint32_t GPUPTEXTURECAPS_POW2 = 0x00000002u;
// The device draws with graphics hardware (not on the processor, as Mesa's llvmpipe does).
constexpr uint32_t GPUDEVCAPS_HWRASTERIZATION = 0x00080000u;

struct GpuCaps {
    uint32_t devCaps;
    uint32_t textureCaps;
    int32_t maxTextureWidth;
    int32_t maxTextureHeight;
};

struct GpuLockedRect {
    int32_t pitch;
    uint8_t* bits;
};

// LockRect: the texels are only read, so the texture need not be sent to GL again.
constexpr uint32_t GPULOCK_READONLY = 0x00000010u;

constexpr uint32_t GPUCLEAR_TARGET = 0x00000001u;

// Render states and their values.
enum GpuRenderState : int32_t {
    GPURS_CULLMODE = 22,
    GPURS_ALPHABLENDENABLE = 27,
    GPURS_SRCBLEND = 19,
    GPURS_DESTBLEND = 20,
    GPURS_TEXTUREFACTOR = 60,  // 0xAARRGGBB, read by GPUTA_TFACTOR
};
constexpr uint32_t GPUBLEND_ZERO = 1;
constexpr uint32_t GPUBLEND_ONE = 2;
constexpr uint32_t GPUBLEND_SRCCOLOR = 3;
constexpr uint32_t GPUBLEND_SRCALPHA = 5;
constexpr uint32_t GPUBLEND_INVSRCALPHA = 6;
constexpr uint32_t GPUBLEND_INVDESTCOLOR = 10;
// Culling by winding as seen on the target (y down): CCW drops counter-clockwise triangles.
constexpr uint32_t GPUCULL_NONE = 1;
constexpr uint32_t GPUCULL_CW = 2;
constexpr uint32_t GPUCULL_CCW = 3;

// Texture stage states (stages 0 and 1) and their values. A stage combines its arguments with
// its operation; "current" is the previous stage's result (the diffuse colour for stage 0).
enum GpuTextureStageState : int32_t {
    GPUTSS_COLOROP = 1,
    GPUTSS_COLORARG1 = 2,
    GPUTSS_COLORARG2 = 3,
    GPUTSS_ALPHAOP = 4,
    GPUTSS_ALPHAARG1 = 5,
    GPUTSS_ALPHAARG2 = 6,
};
constexpr uint32_t GPUTOP_DISABLE = 1;
constexpr uint32_t GPUTOP_SELECTARG1 = 2;
constexpr uint32_t GPUTOP_SELECTARG2 = 3;
constexpr uint32_t GPUTOP_MODULATE = 4;
constexpr uint32_t GPUTOP_ADD = 7;
constexpr uint32_t GPUTOP_BLENDCURRENTALPHA = 16;  // arg1 x current alpha + arg2 x (1 - that)
constexpr uint32_t GPUTA_DIFFUSE = 0;
constexpr uint32_t GPUTA_CURRENT = 1;
constexpr uint32_t GPUTA_TEXTURE = 2;
constexpr uint32_t GPUTA_TFACTOR = 3;

// Sampler states (samplers 0 and 1) and their values; defaults are POINT and CLAMP.
enum GpuSamplerState : int32_t {
    GPUSAMP_ADDRESSU = 1,
    GPUSAMP_ADDRESSV = 2,
    GPUSAMP_MAGFILTER = 5,
    GPUSAMP_MINFILTER = 6,
};
constexpr uint32_t GPUTEXF_POINT = 1;
constexpr uint32_t GPUTEXF_LINEAR = 2;
constexpr uint32_t GPUTADDRESS_WRAP = 1;
constexpr uint32_t GPUTADDRESS_CLAMP = 3;

constexpr int32_t GPU_TEXTURE_STAGES = 2;

// Vertex formats: positions already in target pixels (x, y, z, rhw), a diffuse colour and one or
// two texture coordinate pairs. Pixel (i, j) of a target covers x in [i, i + 1), y in [j, j + 1).
constexpr uint32_t GPUFVF_XYZRHW = 0x004;
constexpr uint32_t GPUFVF_DIFFUSE = 0x040;
constexpr uint32_t GPUFVF_TEX1 = 0x100;
constexpr uint32_t GPUFVF_TEX2 = 0x200;

struct GpuVertexTex1 {
    float x, y, z, rhw;
    uint32_t diffuse;  // 0xAARRGGBB
    float u, v;
};
struct GpuVertexTex2 {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(GpuVertexTex1) == 28, "28-byte vertices");
static_assert(sizeof(GpuVertexTex2) == 36, "36-byte vertices");

enum GpuPrimitiveType : int32_t {
    GPUPT_TRIANGLEFAN = 6,
};

} // namespace vordane::platform
