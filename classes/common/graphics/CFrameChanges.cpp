/*
 * Keeps the two mark counters as file-local integers; marking only increments them and the getters
 * return their current totals.
 */
#include "classes/common/graphics/CFrameChanges.h"

namespace vordane {

namespace {

uint64_t g_changes = 0;
uint64_t g_nextFrames = 0;

} // namespace

void CFrameChanges::Mark() { ++g_changes; }

void CFrameChanges::MarkNextFrame() { ++g_nextFrames; }

uint64_t CFrameChanges::GetChangeCount() { return g_changes; }

uint64_t CFrameChanges::GetNextFrameCount() { return g_nextFrames; }

} // namespace vordane
