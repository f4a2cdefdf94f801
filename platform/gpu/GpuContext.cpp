/*
 * Owns one OpenGL context made through SDL for a window, and emulates two-stage texture blending
 * with generated shaders. Create makes the context, and Prepare refuses it unless the GL version,
 * the entry points and the default program all work out. For each draw, UseProgram picks, building
 * and caching when needed, one program per distinct stage setup, and Stream appends the vertices
 * to one shared streaming buffer. Every GL call acts on the current context, so Activate must
 * succeed first. The destructor releases GL names only when it can make the context current again.
 */
#include "platform/gpu/GpuContext.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/window/Window.h"

namespace vordane::platform {

namespace {

// Positions arrive in target pixels with y down; row 0 of every target is its first row in
// memory, so targets, textures and read-back all share one orientation (only presenting flips).
const char* const kVertexShader = R"(#version 110
attribute vec4 aPosition;
attribute vec4 aDiffuse;
attribute vec2 aTex0;
attribute vec2 aTex1;
uniform vec2 uTargetSize;
varying vec4 vDiffuse;
varying vec2 vTex0;
varying vec2 vTex1;
void main()
{
    gl_Position = vec4(aPosition.x * 2.0 / uTargetSize.x - 1.0,
                       aPosition.y * 2.0 / uTargetSize.y - 1.0,
                       aPosition.z * 2.0 - 1.0, 1.0);
    vDiffuse = aDiffuse.zyxw;  // the bytes of 0xAARRGGBB are B, G, R, A in memory
    vTex0 = aTex0;
    vTex1 = aTex1;
}
)";

// The two texture stages. Each has an operation and two arguments for colour and for alpha
// (ivec3: operation, argument 1, argument 2), numbered as in GpuTypes.h; they and the texture
// formats are constants put in front of this text, so the compiler leaves only the code of the
// states in use.
const char* const kFragmentShader = R"(
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec4 uFactor;
varying vec4 vDiffuse;
varying vec2 vTex0;
varying vec2 vTex1;

vec4 Fetch(sampler2D s, vec2 uv, int format)
{
    if (format == 0)
        return vec4(0.0, 0.0, 0.0, 1.0);
    vec4 t = texture2D(s, uv);
    if (format == 28)
        return vec4(0.0, 0.0, 0.0, t.a);
    if (format == 22)
        return vec4(t.rgb, 1.0);
    return t;
}

vec4 Arg(int which, vec4 texel, vec4 current)
{
    if (which == 2)
        return texel;
    if (which == 1)
        return current;
    if (which == 3)
        return uFactor;
    return vDiffuse;
}

vec4 Combine(int op, vec4 a1, vec4 a2, float currentAlpha)
{
    if (op == 3)
        return a2;
    if (op == 4)
        return a1 * a2;
    if (op == 7)
        return min(a1 + a2, vec4(1.0));
    if (op == 16)
        return a1 * currentAlpha + a2 * (1.0 - currentAlpha);
    return a1;
}

vec4 Stage(ivec3 color, ivec3 alpha, vec4 texel, vec4 current)
{
    vec3 c = Combine(color.x, Arg(color.y, texel, current), Arg(color.z, texel, current),
                     current.a).rgb;
    float a = current.a;
    if (alpha.x != 1)
        a = Combine(alpha.x, Arg(alpha.y, texel, current), Arg(alpha.z, texel, current),
                    current.a).a;
    return vec4(c, a);
}

void main()
{
    vec4 current = vDiffuse;
    if (kColor0.x != 1) {
        current = Stage(kColor0, kAlpha0, Fetch(uTexture0, vTex0, kFormat0), current);
        if (kColor1.x != 1)
            current = Stage(kColor1, kAlpha1, Fetch(uTexture1, vTex1, kFormat1), current);
    }
    gl_FragColor = current;
}
)";

// A key naming one set of stage states: per stage 5 bits for each operation, 2 for each
// argument, 2 for the format.
uint64_t KeyOf(const GpuContext::StageSetup (&stages)[GPU_TEXTURE_STAGES])
{
    // Each stage appends 9 bits for colour, 9 for alpha and 2 for the format, so the first stage
    // ends in the highest bits. Example: operation 4 with arguments 2 and 1 packs to 4 << 4 | 2 <<
    // 2 | 1 = 73.
    uint64_t key = 0;
    for (const GpuContext::StageSetup& stage : stages) {
        for (const uint32_t* part : {stage.color, stage.alpha})
            key = key << 9 | uint64_t(part[0] & 31) << 4 | (part[1] & 3) << 2 | (part[2] & 3);
        // Only three formats get their own code; every other format counts as 0 in the key.
        const uint32_t format = stage.format == GPUFMT_A8         ? 1
                                : stage.format == GPUFMT_X8R8G8B8 ? 2
                                : stage.format == GPUFMT_A8R8G8B8 ? 3
                                                                  : 0;
        key = key << 2 | format;
    }
    return key;
}

// Mesa's llvmpipe and softpipe, the old swrast, and the WARP device of GL over Direct3D 12.
bool IsSoftwareRenderer(const char* renderer)
{
    if (!renderer)
        return false;
    // Matching is by lower-cased substring, so a renderer string that merely contains one of these
    // names counts, whatever its case.
    std::string name(renderer);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "basic render"})
        if (name.find(known) != std::string::npos)
            return true;
    return false;
}

// "major.minor" at the start of GL_VERSION; 0 when it cannot be read (an ES context, say).
int VersionNumber(const char* version)
{
    int major = 0;
    int minor = 0;
    // Example: "4.6.0 Core" gives 46 and "2.1" gives 21, while "OpenGL ES 3.2" stops sscanf at
    // once and gives 0, which is below every accepted version.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2)
        return 0;
    return major * 10 + minor;
}

} // namespace

std::shared_ptr<GpuContext> GpuContext::Create(HWND window, bool accelerated, GpuResult& result)
{
    // result is set before each stage, so an early return reports an invalid call for an unknown
    // window and not available for every later failure.
    result = GPUERR_INVALIDCALL;
    SDL_Window* sdl = platform::GetSdlWindow(window);
    if (!sdl)
        return nullptr;
    result = GPUERR_NOTAVAILABLE;
    if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) == 0)
        return nullptr;
    // 1 demands a hardware-accelerated visual and -1 leaves the choice open; the attribute is
    // reset afterwards so later contexts are not held to this request.
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, accelerated ? 1 : -1);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, -1);
    if (!context)
        return nullptr;
    // From here the shared pointer owns the context, so when Prepare fails the destructor deletes
    // what was made.
    std::shared_ptr<GpuContext> created(new GpuContext());
    created->m_window = window;
    created->m_sdl = sdl;
    created->m_context = context;
    if (created->Prepare())
        return nullptr;
    result = GPU_OK;
    return created;
}

bool GpuContext::Prepare()
{
    // Activate comes first because Load resolves entry points from the current context.
    if (Activate() || gl.Load())
        return true;
    const int version = VersionNumber(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)));
    if (version < 21)
        return true;
    if (version < 30) {
        // Framebuffer objects and blits: core in 3.0, an extension before.
        const char* extensions = reinterpret_cast<const char*>(gl.glGetString(GL_EXTENSIONS));
        if (!extensions || !std::strstr(extensions, "GL_ARB_framebuffer_object"))
            return true;
        // Below 3.0 the optional entry points are cleared even if the driver exported them, so the
        // vertex-array and mapped-streaming paths, which test these pointers, stay off.
        gl.glGenVertexArrays = nullptr;
        gl.glBindVertexArray = nullptr;
        gl.glDeleteVertexArrays = nullptr;
        gl.glMapBufferRange = nullptr;
        gl.glUnmapBuffer = nullptr;
    }
    npotTextures = true;  // core since 2.0
    softwareRasteriser = IsSoftwareRenderer(reinterpret_cast<const char*>(gl.glGetString(GL_RENDERER)));
    GLint size = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    maxTextureSize = size;

    // The program of the default states, made now so that a context whose shaders do not
    // compile is refused at once.
    const StageSetup defaults[GPU_TEXTURE_STAGES] = {
        {{GPUTOP_MODULATE, GPUTA_TEXTURE, GPUTA_CURRENT},
         {GPUTOP_SELECTARG1, GPUTA_TEXTURE, GPUTA_CURRENT}, GPUFMT_UNKNOWN},
        {{GPUTOP_DISABLE, GPUTA_TEXTURE, GPUTA_CURRENT},
         {GPUTOP_DISABLE, GPUTA_TEXTURE, GPUTA_CURRENT}, GPUFMT_UNKNOWN}};
    // A 1 by 1 target and a factor of 0xFFFFFFFF, opaque white, are placeholder uniforms; each
    // draw's UseProgram sets the real ones.
    if (UseProgram(defaults, 1, 1, 0xFFFFFFFFu))
        return true;

    // One vertex array is made and left bound for the life of the context, as a core profile needs
    // one bound for every draw.
    if (gl.glGenVertexArrays) {
        GLuint vao = 0;
        gl.glGenVertexArrays(1, &vao);
        gl.glBindVertexArray(vao);
        vertexArray = vao;
    }
    // The streaming buffer is left bound to GL_ARRAY_BUFFER, and Stream binds it again before each
    // upload.
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    streamBuffer = buffer;
    // Any GL error left by the setup above refuses the context.
    return gl.glGetError() != GL_NO_ERROR;
}

uint32_t GpuContext::Build(const StageSetup (&stages)[GPU_TEXTURE_STAGES])
{
    const auto compile = [this](GLenum kind, const std::string& source) -> GLuint {
        const GLuint shader = gl.glCreateShader(kind);
        const char* text = source.c_str();
        gl.glShaderSource(shader, 1, &text, nullptr);
        gl.glCompileShader(shader);
        GLint ok = GL_FALSE;
        gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            gl.glDeleteShader(shader);
            return 0;
        }
        return shader;
    };
    // The version line must come first in the source, so it opens the constants and the fixed
    // fragment text follows them.
    std::string constants = "#version 110\n";
    // 96 bytes holds the longest line, an ivec3 of three 10-digit values.
    char line[96];
    for (int32_t s = 0; s < GPU_TEXTURE_STAGES; ++s) {
        const StageSetup& stage = stages[s];
        std::snprintf(line, sizeof line, "const ivec3 kColor%d = ivec3(%u, %u, %u);\n", int(s),
                      stage.color[0], stage.color[1], stage.color[2]);
        constants += line;
        std::snprintf(line, sizeof line, "const ivec3 kAlpha%d = ivec3(%u, %u, %u);\n", int(s),
                      stage.alpha[0], stage.alpha[1], stage.alpha[2]);
        constants += line;
        std::snprintf(line, sizeof line, "const int kFormat%d = %d;\n", int(s),
                      int(stage.format));
        constants += line;
    }
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, constants + kFragmentShader);
    if (!vertex || !fragment) {
        if (vertex)
            gl.glDeleteShader(vertex);
        if (fragment)
            gl.glDeleteShader(fragment);
        return 0;
    }
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    // Attribute locations take effect only at link time, so they are bound first, to the same
    // fixed indices for every program.
    gl.glBindAttribLocation(program, ATTRIB_POSITION, "aPosition");
    gl.glBindAttribLocation(program, ATTRIB_DIFFUSE, "aDiffuse");
    gl.glBindAttribLocation(program, ATTRIB_TEX0, "aTex0");
    gl.glBindAttribLocation(program, ATTRIB_TEX1, "aTex1");
    gl.glLinkProgram(program);
    // Shaders that are already attached can be deleted; GL frees them together with the program.
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool GpuContext::UseProgram(const StageSetup (&stages)[GPU_TEXTURE_STAGES], int32_t targetWidth,
                            int32_t targetHeight, uint32_t textureFactor)
{
    const uint64_t key = KeyOf(stages);
    auto found = m_programs.find(key);
    // A program is built once per key; when a build fails nothing is stored, so the next call with
    // that setup tries again.
    if (found == m_programs.end()) {
        Program program;
        program.name = Build(stages);
        if (!program.name)
            return true;
        gl.glUseProgram(program.name);
        // Sampler uniforms are set once, just after creation, tying uTexture0 to unit 0 and
        // uTexture1 to unit 1; setting them needs the program in use.
        gl.glUniform1i(gl.glGetUniformLocation(program.name, "uTexture0"), 0);
        gl.glUniform1i(gl.glGetUniformLocation(program.name, "uTexture1"), 1);
        program.uTargetSize = gl.glGetUniformLocation(program.name, "uTargetSize");
        program.uFactor = gl.glGetUniformLocation(program.name, "uFactor");
        found = m_programs.emplace(key, program).first;
        // The glUseProgram call above changed the program in use, so the cached pointer no longer
        // matches it and is cleared.
        m_current = nullptr;
    }
    Program& program = found->second;
    if (m_current != &program) {
        gl.glUseProgram(program.name);
        m_current = &program;
    }
    // Uniform values belong to each program, so the last target size and factor are kept per
    // program and sent only when they change.
    if (program.width != targetWidth || program.height != targetHeight) {
        gl.glUniform2f(program.uTargetSize, float(targetWidth), float(targetHeight));
        program.width = targetWidth;
        program.height = targetHeight;
    }
    // factorSet forces the first upload. The factor is 0xAARRGGBB, so 0x80FF0000 becomes red 1,
    // green 0, blue 0 and alpha 128 / 255, about 0.5.
    if (!program.factorSet || program.factor != textureFactor) {
        gl.glUniform4f(program.uFactor, float((textureFactor >> 16) & 0xFF) / 255.0f,
                       float((textureFactor >> 8) & 0xFF) / 255.0f,
                       float(textureFactor & 0xFF) / 255.0f, float(textureFactor >> 24) / 255.0f);
        program.factor = textureFactor;
        program.factorSet = true;
    }
    return false;
}

uintptr_t GpuContext::Stream(const void* vertices, int64_t bytes)
{
    // A 1 MiB buffer is filled from the front and given fresh storage when it is full.
    constexpr int64_t kStreamBytes = int64_t(1) << 20;
    gl.glBindBuffer(GL_ARRAY_BUFFER, streamBuffer);
    // Without mapping, or for more data than the whole buffer holds, the vertices replace the
    // buffer contents and start at offset 0.
    if (!gl.glMapBufferRange || bytes > kStreamBytes) {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
        streamOffset = 0;
        return 0;
    }
    // Fresh storage plus offsets that only grow until the next renewal mean the unsynchronised map
    // below writes only to ranges that no queued draw reads.
    if (streamOffset == 0 || streamOffset + bytes > kStreamBytes) {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kStreamBytes), nullptr, GL_STREAM_DRAW);
        streamOffset = 0;
    }
    void* target = gl.glMapBufferRange(GL_ARRAY_BUFFER, GLintptr(streamOffset), GLsizeiptr(bytes),
                                       GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                           GL_MAP_INVALIDATE_RANGE_BIT);
    if (!target) {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW);
        streamOffset = 0;
        return 0;
    }
    std::memcpy(target, vertices, size_t(bytes));
    gl.glUnmapBuffer(GL_ARRAY_BUFFER);
    // The returned offset is where this copy starts in the buffer; 100 bytes written at offset 0
    // leave the next copy at 128.
    const uintptr_t offset = uintptr_t(streamOffset);
    // Kept aligned for the next copy; 0 is reserved for "start afresh".
    streamOffset += (bytes + 63) & ~int64_t(63);
    return offset;
}

bool GpuContext::Alive() const
{
    // A destroyed window counts as gone, and so does a handle that now maps to a different SDL
    // window.
    return m_sdl && IsWindow(m_window) && platform::GetSdlWindow(m_window) == m_sdl;
}

bool GpuContext::Activate()
{
    if (!m_context || !Alive())
        return true;
    if (SDL_GL_GetCurrentContext() == m_context && SDL_GL_GetCurrentWindow() == m_sdl)
        return false;
    // Returns true when SDL cannot make the context current.
    return SDL_GL_MakeCurrent(m_sdl, m_context) != 0;
}

bool GpuContext::SetWindow(HWND window)
{
    // A window without GL is refused and the old window kept; if activating on the new window
    // fails, the new window stays recorded.
    SDL_Window* sdl = platform::GetSdlWindow(window);
    if (!sdl || (SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL) == 0)
        return true;
    m_window = window;
    m_sdl = sdl;
    return Activate();
}

GpuContext::~GpuContext()
{
    // Once the window is gone SDL may have shut the video subsystem down as well; the context's
    // names then went with the display connection, and nothing of GL is touched.
    if (!m_context || Activate())
        return;
    // Programs, the stream buffer and the vertex array are deleted while the context is current;
    // only then is the context released and deleted.
    for (const auto& entry : m_programs)
        gl.glDeleteProgram(entry.second.name);
    if (streamBuffer)
        gl.glDeleteBuffers(1, &streamBuffer);
    if (vertexArray && gl.glDeleteVertexArrays)
        gl.glDeleteVertexArrays(1, &vertexArray);
    SDL_GL_MakeCurrent(m_sdl, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
}

} // namespace vordane::platform
