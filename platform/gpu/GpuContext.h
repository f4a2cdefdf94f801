#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/gpu/GlFunctions.h"
#include "platform/gpu/GpuTypes.h"

struct SDL_Window;

namespace vordane::platform {

// Internal to platform/gpu: one GL context on one of our windows, with the entry points, the
// shader programs of the texture stages and the vertex stream. The device and every texture,
// buffer and surface made by it share it, so GL names are deleted in the context that made them.
class GpuContext {
public:
    // Attribute locations of the program.
    enum { ATTRIB_POSITION = 0, ATTRIB_DIFFUSE = 1, ATTRIB_TEX0 = 2, ATTRIB_TEX1 = 3 };

    // A context on the window's SDL window; null on failure, with the reason in result.
    // accelerated asks for a hardware context; otherwise any context will do.
    static std::shared_ptr<GpuContext> Create(HWND window, bool accelerated, GpuResult& result);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    // Makes the context current on its window; true on failure (the window is gone). Nothing of
    // GL may be called after a failure.
    bool Activate();
    // Moves the context to another of our windows; true on failure (no GL window there).
    bool SetWindow(HWND window);
    SDL_Window* GetSdlWindow() const { return m_sdl; }
    HWND GetWindow() const { return m_window; }

    // The texture stages as a draw sets them: per stage the colour and the alpha operation with
    // their two arguments, and the format of the stage's texture (GPUFMT_UNKNOWN: none).
    struct StageSetup {
        uint32_t color[3];
        uint32_t alpha[3];
        GpuFormat format;
    };

    // Makes current the program of these stages, compiled with the stages' states as constants
    // (a shader that branches on uniforms per pixel is slow on software GL), with the target
    // size and texture factor given; true on failure.
    bool UseProgram(const StageSetup (&stages)[GPU_TEXTURE_STAGES], int32_t targetWidth,
                    int32_t targetHeight, uint32_t textureFactor);

    // Copies vertices into the stream buffer and binds it; the offset of the copy in bytes.
    // Copies go one after another through the buffer, which starts afresh when full, so no
    // draw waits for the drawing of an earlier one.
    uintptr_t Stream(const void* vertices, int64_t bytes);

    GlFunctions gl;
    uint32_t streamBuffer = 0;
    int64_t streamOffset = 0;
    uint32_t vertexArray = 0;
    int32_t maxTextureSize = 0;
    bool npotTextures = false;
    // GL_RENDERER names a rasteriser that runs on the processor.
    bool softwareRasteriser = false;

private:
    struct Program {
        uint32_t name = 0;
        int32_t uTargetSize = -1;
        int32_t uFactor = -1;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t factor = 0;
        bool factorSet = false;
    };

    GpuContext() = default;
    bool Alive() const;
    bool Prepare();
    // Compiles and links one program; 0 on failure.
    uint32_t Build(const StageSetup (&stages)[GPU_TEXTURE_STAGES]);

    std::map<uint64_t, Program> m_programs;
    Program* m_current = nullptr;

    HWND m_window = nullptr;
    SDL_Window* m_sdl = nullptr;
    void* m_context = nullptr;
};

} // namespace vordane::platform
