/*
 * Keeps the process-wide layer input in one file-scope pointer, null until SetInstance stores one.
 */
#include "classes/common/graphics/ILayerInput.h"

namespace vordane {

namespace {
ILayerInput* g_instance = nullptr;
}

ILayerInput* ILayerInput::GetInstance() { return g_instance; }

void ILayerInput::SetInstance(ILayerInput* input) { g_instance = input; }

} // namespace vordane
