#include "projects/vordane/engine/CDebugActor.h"

#include <map>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text/MultiByte.h"
#include "projects/vordane/engine/CVordane.h"

namespace vordane {

namespace {

// The request target without its leading "/", split at every "/": the first two parts.
void SplitTarget(const std::string& target, std::string& first, std::string& second)
{
    std::vector<std::string> parts;
    Split(target.empty() ? "" : target.c_str() + 1, parts, "/");
    first = parts.empty() ? std::string() : parts[0];
    second = parts.size() > 1 ? parts[1] : std::string();
}

} // namespace

CDebugActor::CDebugActor(platform::SocketHandle socket, const std::string& peerAddress, CVordane* engine)
    : CHttpActor(socket, peerAddress),
      m_engine(engine)
{
}

CDebugActor::~CDebugActor() = default;

void CDebugActor::OnGet(const std::string& target)
{
    if (IsFromElsewhere()) {
        Respond("403 Forbidden", "", 0, false);
        return;
    }
    std::string first;
    std::string second;
    SplitTarget(target, first, second);
    if (first == "var") {
        const CVariant* value = m_engine->GetVariables()->Find(second);
        // A key the scenario signed with never leaves the game.
        Answer(value != nullptr ? m_engine->RedactSecrets(value->GetText()) : std::string("undefined"));
    } else if (first == "trace") {
        Answer(Trace());
    } else {
        Answer(Dump());
    }
}

void CDebugActor::OnPost(const std::string& target, const char* body, uint32_t)
{
    if (IsFromElsewhere()) {
        Respond("403 Forbidden", "", 0, false);
        return;
    }
    std::string first;
    std::string second;
    SplitTarget(target, first, second);
    std::string answer;
    if (first == "lua") {
        // The chunk ends at its first zero byte.
        if (m_engine->LuaDoString(std::string(body)) || m_engine->CallLuaFunction(second, {})) {
            // An error can carry any value, error(l:var("t.key")) for one.
            answer = m_engine->RedactSecrets(m_engine->GetLuaError());
        }
    }
    Answer(answer);
}

void CDebugActor::Answer(const std::string& body)
{
    Respond("200", body.data(), static_cast<uint32_t>(body.size()), false);
}

bool CDebugActor::IsFromElsewhere() const
{
    if (m_headers.count("origin") != 0) {
        return true;
    }
    const auto host = m_headers.find("host");
    if (host == m_headers.end()) {
        return false;
    }
    uint16_t port = 0;
    if (platform::GetLocalPort(m_socket, port)) {
        return true;
    }
    const std::string suffix = ":" + std::to_string(port);
    const std::string name = ToLowerMultibyte(host->second);
    return name != "localhost" + suffix && name != "127.0.0.1" + suffix;
}

std::string CDebugActor::Trace() const
{
    const CVordane::ScriptMap& scripts = m_engine->GetScripts();
    // The line of the block to run next; 0 where there is none (past the end of its script). The
    // jumps that [elseif], [else] and [/loop] leave in a script stand on no line of the file: at
    // one of them (a wait on the last line of a branch or a loop) the line is that of the nearest
    // block before it, the tag the script waits at.
    const auto line = [&scripts](const CVordane::CCaret& caret) {
        int32_t number = 0;
        const auto script = scripts.find(caret.m_file);
        if (script != scripts.end() && caret.m_index >= 0 &&
            static_cast<std::size_t>(caret.m_index) < script->second.size()) {
            for (int32_t index = caret.m_index; index >= 0 && number <= 0; --index) {
                number = script->second[static_cast<std::size_t>(index)]->GetLine();
            }
        }
        return caret.m_file + "(" + std::to_string(number) + "): \n";
    };
    std::string text = line(m_engine->GetCaret());
    const std::deque<CVordane::CCaret>& stack = m_engine->GetCallStack();
    for (auto caret = stack.rbegin(); caret != stack.rend(); ++caret) {
        text += line(*caret);
    }
    return text;
}

std::string CDebugActor::Dump() const
{
    std::map<std::string, std::string> variables;
    m_engine->GetVariables()->CopyAll(variables);
    const int kind = m_engine->GetCharset();
    std::string text = "{";
    bool first = true;
    for (const auto& variable : variables) {
        if (!first) {
            text += ',';
        }
        first = false;
        text +=
            "\n\t\"" + variable.first + "\": \"" + EscapeValue(m_engine->RedactSecrets(variable.second), kind) + "\"";
    }
    text += "\n}\n";
    return text;
}

std::string CDebugActor::EscapeValue(const std::string& text, int kind)
{
    std::string escaped;
    escaped.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = CharLength(text.data() + at, text.size() - at, kind);
        if (length == 1 && text[at] == '\\') {
            escaped += "\\\\";
        } else if (length == 1 && text[at] == '\n') {
            escaped += "\\n";
        } else {
            escaped.append(text, at, length);
        }
        at += length;
    }
    return escaped;
}

} // namespace vordane
