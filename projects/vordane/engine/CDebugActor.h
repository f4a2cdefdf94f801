#pragma once

#include <string>

#include "classes/native/net/CHttpActor.h"

namespace vordane {

class CVordane;

// One connection of the debug server: answers from the engine's state between two frames.
//   GET /var/<name>   the variable's text, or "undefined"
//   GET /trace        the script position and the call stack, one "file(line): " line each
//   GET /<other>      every variable as a braced list
//   POST /lua/<name>  runs the body as Lua, then calls the function <name>; the Lua error or ""
//   POST /<other>     ""
// Keys the scenario signed with show as "***", in Lua errors too. Every answer has the status
// "200" and "Connection: close". Refused with "403 Forbidden": a request that names an Origin (a
// web page sent it) or a Host other than localhost or 127.0.0.1 with this server's port: pages in
// the player's browser must not reach the game. (Other accounts of the machine never get this
// far: the server socket closes their connections as it accepts them.)
class CDebugActor : public CHttpActor {
public:
    CDebugActor(platform::SocketHandle socket, const std::string& peerAddress, CVordane* engine);
    ~CDebugActor() override;

    void OnGet(const std::string& target) override;
    void OnPost(const std::string& target, const char* body, uint32_t length) override;

    // A variable's text for the list: "\" doubled, then a line feed as "\n"; a byte inside a
    // multibyte character of the kind is never taken for either.
    static std::string EscapeValue(const std::string& text, int kind);

private:
    bool IsFromElsewhere() const;
    void Answer(const std::string& body);
    std::string Trace() const;
    std::string Dump() const;

    CVordane* m_engine;
};

} // namespace vordane
