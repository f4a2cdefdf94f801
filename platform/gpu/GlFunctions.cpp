/*
 * Fills each GL entry pointer by asking SDL for the function of the same name, so Load must run
 * while the wanted context is current. Missing required functions make Load report failure;
 * missing optional ones are simply left null.
 */
#include "platform/gpu/GlFunctions.h"

#include <SDL.h>

namespace vordane::platform {

bool GlFunctions::Load()
{
    bool missing = false;
#define VORDANE_GL_LOAD_REQUIRED(name)                                                             \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress(#name));                        \
    missing = missing || name == nullptr;
#define VORDANE_GL_LOAD_OPTIONAL(name)                                                             \
    name = reinterpret_cast<decltype(name)>(SDL_GL_GetProcAddress(#name));
    VORDANE_GL_REQUIRED(VORDANE_GL_LOAD_REQUIRED)
    VORDANE_GL_OPTIONAL(VORDANE_GL_LOAD_OPTIONAL)
#undef VORDANE_GL_LOAD_REQUIRED
#undef VORDANE_GL_LOAD_OPTIONAL
    return missing;
}

} // namespace vordane::platform
