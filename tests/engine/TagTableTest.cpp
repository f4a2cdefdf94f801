// The engine's tag set as a whole: every name of the tag table is registered and runs its own
// handler, not the unknown-tag fallback.
#include "tests/support/EngineTest.h"

#include <set>
#include <string>

#include "classes/common/settings/CDynamicVariables.h"
#include "platform/shell/Shell.h"
#include "platform/window/Window.h"

namespace vordane::test {
namespace {

// The 141 names of the tag set, in their order ("\v" + "goto" is the parser's internal jump).
const char* const kTagNames[] = {
    "\vgoto", "tag", "stop", "jump", "call", "return", "exit", "lua", "calllua", "callnative", "debug",
    "debugprint", "debugreload", "dialog", "caption", "statusbar", "direction", "openbrowser", "keyconfig",
    "mouse", "autosave", "rclick", "save", "load", "unison", "reset", "slider", "uidel", "@", "wait", "print",
    "rt", "rp", "scein", "sceout", "fontdefault", "fontinit", "font", "/font", "scetween", "prohibit",
    "indent", "ruby", "/ruby", "link", "/link", "linkreset", "linkenable", "linkdisable", "chgmsg", "/chgmsg",
    "backloglayer", "writebacklog", "glyph", "ime", "automode", "skip", "alreadyread", "hide", "backlog",
    "exec", "lyc", "lydel", "lyprop", "lyevent", "lydrag", "lyedit", "lytween", "lytweendel", "tweenset",
    "/tweenset", "anime", "animedel", "setonclick", "delonclick", "setonrollover", "delonrollover",
    "setonrollout", "delonrollout", "setondragin", "delondragin", "setondrag", "delondrag", "setondragout",
    "delondragout", "setonpush", "delonpush", "setonautomodein", "delonautomodein", "setonautomodeout",
    "delonautomodeout", "setoncommandskipin", "deloncommandskipin", "setoncommandskipout",
    "deloncommandskipout", "setoncontrolskipin", "deloncontrolskipin", "setoncontrolskipout",
    "deloncontrolskipout", "setonhidein", "delonhidein", "setonhideout", "delonhideout", "setonbacklogin",
    "delonbacklogin", "setonbacklogout", "delonbacklogout", "setondirchg", "delondirchg", "setonsoundfinish",
    "delonsoundfinish", "flip", "trans", "takess", "savess", "splay", "sfadein", "sfadeout", "sstop", "sxfade",
    "sfade", "span", "seplay", "sefadein", "sefadeout", "sestop", "sefade", "sepan", "voice", "/voice",
    "video", "vibrate", "var", "if", "elseif", "loop", "file", "httpget", "httppost", "macroadd", "macrodel",
};

TEST_F(EngineTest, EveryNameOfTheTagSetRunsItsOwnHandler)
{
    ASSERT_EQ(sizeof kTagNames / sizeof kTagNames[0], 141u);
    // Nothing may reach the desktop: no browser, no message box.
    platform::SetProcessLauncher([](const std::vector<std::string>&) { return 0; });
    platform::SetMessageBoxHook([](platform::HWND, const std::string&, const std::string&, uint32_t) {
        return platform::IDOK;
    });
    Write("main.iet", "[stop]\n");
    std::set<std::string> unknown;
    for (const char* name : kTagNames) {
        // A fresh engine for every tag, as the tags change the state they leave behind.
        MakeEngine();
        ASSERT_FALSE(m_engine->Boot());
        EXPECT_EQ(m_engine->GetTagTable().count(name), 1u) << name;
        m_log.clear();
        Tag(name, {});
        if (!LogLinesWith("未知のタグ、または未定義のマクロです。").empty()) {
            unknown.insert(name);
        }
    }
    EXPECT_EQ(unknown, std::set<std::string>{}) << "names that reach the unknown-tag message";
    EXPECT_EQ(m_engine->GetTagTable().size(), 141u) << "no name beyond the tag set";
    m_engine.reset();
    platform::SetProcessLauncher(nullptr);
    platform::SetMessageBoxHook(nullptr);
}

} // namespace
} // namespace vordane::test
