/*
 * Turns result codes into their names and one-sentence descriptions for messages, and gives the
 * byte size of each pixel format; values not listed fall to a default.
 */
#include "platform/gpu/GpuTypes.h"

namespace vordane::platform {

const char* GetGpuErrorName(GpuResult result)
{
    switch (result) {
    case GPU_OK: return "GPU_OK";
    case GPUERR_NOTAVAILABLE: return "GPUERR_NOTAVAILABLE";
    case GPUERR_INVALIDCALL: return "GPUERR_INVALIDCALL";
    case GPUERR_OUTOFVIDEOMEMORY: return "GPUERR_OUTOFVIDEOMEMORY";
    case GPUERR_DEVICELOST: return "GPUERR_DEVICELOST";
    case GPUERR_DEVICENOTRESET: return "GPUERR_DEVICENOTRESET";
    case GPUERR_DRIVERINTERNALERROR: return "GPUERR_DRIVERINTERNALERROR";
    // Any other value, such as -7, is reported as GPUERR_UNKNOWN.
    default: return "GPUERR_UNKNOWN";
    }
}

const char* GetGpuErrorDescription(GpuResult result)
{
    switch (result) {
    case GPU_OK: return "The operation succeeded.";
    case GPUERR_NOTAVAILABLE: return "No OpenGL context of the requested kind is available.";
    case GPUERR_INVALIDCALL: return "Invalid call: a bad argument or the wrong state.";
    case GPUERR_OUTOFVIDEOMEMORY: return "Not enough memory for the texture or buffer.";
    case GPUERR_DEVICELOST: return "The device is lost and cannot be reset yet.";
    case GPUERR_DEVICENOTRESET: return "The device is lost and can be reset now.";
    case GPUERR_DRIVERINTERNALERROR: return "The driver failed the operation.";
    default: return "Unknown result.";
    }
}

int32_t GpuBytesPerPixel(GpuFormat format)
{
    switch (format) {
    case GPUFMT_A8: return 1;
    case GPUFMT_X8R8G8B8:
    // Both 32-bit formats take four bytes; X8R8G8B8 carries a byte that is not used.
    case GPUFMT_A8R8G8B8: return 4;
    // GPUFMT_UNKNOWN and any unlisted value give 0.
    default: return 0;
    }
}

} // namespace vordane::platform
