#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/file/CFile.h"
#include "classes/common/script/CScriptBlock.h"

namespace vordane {

class CHttpSocket;
class CVordane;

// The engine's runner of [httpget] and [httppost]: one request at a time through a
// non-blocking HTTP client, polled once per frame while the interpreter waits in the HTTP
// status. The result code and the body (or an error text) go into the variables the tag
// names, then the tag's completion block runs. A request is abandoned when the variable
// "s.http.cancel" becomes other than 0.
class CVordaneHttp {
public:
    explicit CVordaneHttp(CVordane* engine);
    // An unfinished request is abandoned (an incomplete download deleted).
    virtual ~CVordaneHttp();
    CVordaneHttp(const CVordaneHttp&) = delete;
    CVordaneHttp& operator=(const CVordaneHttp&) = delete;

    // Starts the tag's request. TRUE when a request is already running (the tag is ignored).
    bool Start(const CScriptBlock& tag);
    // One poll; true when the wait is over (no request runs any more, or it was cancelled).
    bool Update();
    // Stores the code and the text (an error text for codes below 0) and runs the completion
    // block of the running tag.
    void Finish(int32_t code, const std::string& text);
    bool IsRunning() const { return m_client != nullptr; }

private:
    // Sends the request of the kept tag. TRUE when it cannot be queued.
    bool SendRequest();
    // One of our UTF-8 messages at level 0, without a script position.
    void LogMessage(const std::string& utf8) const;
    // A file parameter whose name [file] would refuse, at level 1 with the tag's position.
    void LogRefusedFile(const std::string& parameter) const;
    // A file a stranger's playthrough may neither send nor receive, at level 1 with the tag's position.
    void LogTransferRefused(const std::string& parameter, const std::string& name) const;

    CVordane* m_engine;
    std::shared_ptr<CHttpSocket> m_client;
    CScriptBlock m_tag;
};

} // namespace vordane
