#include "platform/os/WriteJudge.h"

namespace vordane {
namespace platform {

namespace {

// The engine runs on one thread: the judge is set and asked there.
IWriteJudge* g_judge = nullptr;

} // namespace

IWriteJudge* SetWriteJudge(IWriteJudge* judge)
{
    IWriteJudge* const before = g_judge;
    g_judge = judge;
    return before;
}

IWriteJudge* GetWriteJudge()
{
    return g_judge;
}

bool RefusesWrite(int folder, const std::string& leaf, WRITE_PURPOSE purpose)
{
    return g_judge != nullptr && g_judge->RefusesWrite(folder, leaf, purpose);
}

} // namespace platform
} // namespace vordane
