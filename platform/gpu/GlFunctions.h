#pragma once

// Internal to platform/gpu: the GL entry points the device uses, loaded through SDL from the
// current context, so that GLX and EGL contexts (the offscreen driver) work alike.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

namespace vordane::platform {

#define VORDANE_GL_REQUIRED(X)                                                                     \
    X(glGetString) X(glGetIntegerv) X(glGetError) X(glEnable) X(glDisable) X(glBlendFunc)         \
    X(glCullFace) X(glFrontFace) X(glViewport) X(glClearColor) X(glClear) X(glColorMask)          \
    X(glPixelStorei) X(glReadPixels) X(glGenTextures) X(glDeleteTextures) X(glBindTexture)        \
    X(glTexImage2D) X(glTexSubImage2D) X(glTexParameteri) X(glDrawArrays) X(glFinish)             \
    X(glActiveTexture) X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer) X(glBufferData)         \
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glGetShaderiv) X(glDeleteShader)     \
    X(glCreateProgram) X(glAttachShader) X(glBindAttribLocation) X(glLinkProgram)                 \
    X(glGetProgramiv) X(glDeleteProgram) X(glUseProgram) X(glGetUniformLocation) X(glUniform1i)   \
    X(glUniform2f) X(glUniform3i) X(glUniform4f) X(glEnableVertexAttribArray)                     \
    X(glDisableVertexAttribArray) X(glVertexAttribPointer) X(glVertexAttrib4f)                    \
    X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer) X(glFramebufferTexture2D)   \
    X(glCheckFramebufferStatus) X(glBlitFramebuffer)

// GL 3.0: vertex arrays (a core profile needs them, a compatibility context can do without) and
// mapping part of a buffer (streaming vertices without waiting; else each draw sends its own).
#define VORDANE_GL_OPTIONAL(X)                                                                     \
    X(glGenVertexArrays) X(glBindVertexArray) X(glDeleteVertexArrays) X(glMapBufferRange)          \
    X(glUnmapBuffer)

struct GlFunctions {
#define VORDANE_GL_MEMBER(name) decltype(&::name) name = nullptr;
    VORDANE_GL_REQUIRED(VORDANE_GL_MEMBER)
    VORDANE_GL_OPTIONAL(VORDANE_GL_MEMBER)
#undef VORDANE_GL_MEMBER

    // Loads every entry point of the current context; true when a required one is missing.
    bool Load();
};

} // namespace vordane::platform
