/*
 * Hands out a new, empty CSurface on each call, owned through a shared pointer.
 */
#include "classes/common/graphics/CSurfaceFactory.h"

#include "classes/common/graphics/CSurface.h"

namespace vordane {

std::shared_ptr<ISurface> CSurfaceFactory::Create() { return std::make_shared<CSurface>(); }

} // namespace vordane
