// The scenario's HTTP request tags of CVordane.
#include "classes/common/script/CVordaneVariables.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/engine/CVordaneHttp.h"

namespace vordane {

void CVordane::TagHttpGet(CScriptBlock& block, bool)
{
    // Entering the wait again from inside it would make the wait its own status to return
    // to, and the engine would never leave it; a second tag is ignored while one runs anyway.
    if (m_caret.GetStatus() != STATUS_HTTP) {
        SetStatus(STATUS_HTTP);
    }
    SetEngineVariable("s.http.cancel", 0);
    m_http->Start(block);
}

} // namespace vordane
