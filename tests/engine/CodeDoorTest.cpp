// Every way a name becomes code (a script, a Lua file, a plug-in) passes one door, which opens the
// very file it judged. A slot another player shares names these files through its queued blocks,
// its position and the variables it brings back; the game's own names keep working beside it.
#include "tests/engine/SharedSlot.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

namespace {

const char* const kOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";

// "Ü" in UTF-8, which Shift_JIS has no character for.
const std::string kUmlaut = "\xC3\x9C";

// "ソ" in UTF-8 on the disk; in Shift_JIS it is 0x83 0x5C, whose trail byte is "\".
const std::string kSo = "\xE3\x82\xBD";

// The log of the plug-ins built for the tests, for one test.
class PluginLog {
public:
    explicit PluginLog(const std::string& path) : m_path(path) { setenv("ECHO_PLUGIN_LOG", path.c_str(), 1); }
    ~PluginLog() { unsetenv("ECHO_PLUGIN_LOG"); }

    // What the plug-ins logged since the last call.
    std::string Take()
    {
        const std::string text = ReadFile(m_path);
        std::filesystem::remove(m_path);
        return text;
    }
    // Whether the plug-in that reports its loading loaded since the last call.
    bool TakeLoaded() { return ("\n" + Take()).find("\nloaded\n") != std::string::npos; }

private:
    std::string m_path;
};

class CodeDoorTest : public SharedSlotTest {
protected:
    // Shares a slot that craft made, loads it in a new run and lets it go on; Load's result.
    bool ShareAndRun(const std::function<void(CVordane&)>& craft)
    {
        const bool failed = Share(craft);
        if (!failed) {
            RunLoaded();
        }
        return failed;
    }
};

} // namespace

// A Shift_JIS game keeps its saves in "AソB" inside the game folder (SAVEPATH=A\x83\x5cB). A name
// that cuts that character at a "/" ("A\x83/B/evil.iet") was judged as the folder "A?" and then
// opened, with its "/" turned into "\", as "AソB": the save folder's script ran. The door judges
// and opens one path, so the name leads to no file; the honest rows are the game's own folder
// "AソC" by its proper name, from the same ways.
TEST_F(CodeDoorTest, TheFileOpenedIsTheFileJudged)
{
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory + "/A" + kSo + "B");
    Write("A" + kSo + "B/evil.iet", Marking("evil") + "[return]\n");
    Write("A" + kSo + "B/evil.lua", LuaMarking("evil"));
    Write("A" + kSo + "C/ok.iet", Marking("ok") + "[return]\n");
    Write("A" + kSo + "C/ok.lua", LuaMarking("ok"));
    Write("main.iet",
          "[lua]\ngame = {}\nfunction game.include(lua, p) lua:include(p.file) end\n[/lua]\n"
          "[stop]\n[stop]\n[stop]\n");
    struct Way {
        const char* what;
        const char* extension;
        std::function<void(CVordane&, const std::string&)> craft;
    };
    const Way ways[] = {
        {"a queued [call]", ".iet",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("call", {{"file", n}}));
         }},
        {"the slot's position", ".iet",
         [](CVordane& e, const std::string& n) { e.GetCaret() = CVordane::CCaret(n, 0); }},
        {"lua:include from a queued [calllua]", ".lua",
         [](CVordane& e, const std::string& n) {
             e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "game.include"}, {"file", n}}));
         }},
    };
    struct Name {
        std::string stem;
        const char* mark;
        bool runs;
    };
    const Name names[] = {
        {"A\x83/B/evil", "evil", false},
        {"A\x83\\B/evil", "evil", false},
        {"A\x83\\C/ok", "ok", true},
    };
    for (const Way& way : ways) {
        for (const Name& name : names) {
            const std::string file = name.stem + way.extension;
            const std::string what = std::string(way.what) + " naming " + file;
            Unmark(name.mark);
            ShareAndRun([&](CVordane& e) { way.craft(e, file); });
            EXPECT_EQ(name.runs, Ran(name.mark)) << what << "\n" << LogText();
            EXPECT_FALSE(Loaded("evil")) << what;
        }
    }
}

// A game names its scripts and Lua files as its authors wrote them on their own system: relative
// or absolute, with "\\" or "/", in any letter case. Every spelling loads the file by every way a
// name becomes code; no spelling, by its letter case or through a link, reaches the save folder.
TEST_F(CodeDoorTest, EverySpellingOfTheGamesFileLoadsItAndNoneReachesTheSaveFolder)
{
    Write("Script/Sub.iet", Marking("sub") + "[return]\n");
    Write("Script/Sub.lua", LuaMarking("sub"));
    // A folder whose name the game's Shift_JIS cannot spell, reached by its native path.
    Write(kUmlaut + "/Sub.iet", Marking("sub") + "[return]\n");
    Write(kUmlaut + "/Sub.lua", LuaMarking("sub"));
    Write("save/evil.iet", Marking("evil") + "[return]\n");
    Write("save/evil.lua", LuaMarking("evil"));
    std::filesystem::create_directory_symlink(m_saveDirectory, m_game->PathOf("lnk"));
    struct Way {
        const char* what;
        const char* extension;
        // NAME stands for the name; in a tag its "\\" are escaped, in Lua's long strings they are not.
        const char* script;
    };
    const Way ways[] = {
        {"[call]", ".iet", "[call file=\"NAME\"]\n[stop]\n"},
        {"lua:include", ".lua",
         "[lua]\nfunction go(lua) lua:include([[NAME]]) end\n[/lua]\n[calllua function=go]\n[stop]\n"},
        {"dofile", ".lua", "[lua]\npcall(dofile, [[NAME]])\n[/lua]\n[stop]\n"},
        {"loadfile", ".lua", "[lua]\nlocal f = loadfile([[NAME]]); if f then f() end\n[/lua]\n[stop]\n"},
        // A template without "?" is the file itself.
        {"require", ".lua", "[lua]\npackage.path = [[NAME]]; pcall(require, 'm')\n[/lua]\n[stop]\n"},
    };
    struct Name {
        std::string stem;
        bool runs;
    };
    const Name names[] = {
        {"Script/Sub", true},
        {"script/SUB", true},
        {"SCRIPT\\sub", true},
        {m_directory + "/Script/Sub", true},
        {m_directory + "/script/SUB", true},
        {m_directory + "\\SCRIPT\\sub", true},
        {m_directory + "/save/../SCRIPT/Sub", true},
        {m_directory + "/" + kUmlaut + "/SUB", true},
        {"SAVE/Evil", false},
        {"Lnk\\EVIL", false},
        {m_directory + "/SAVE/evil", false},
        {m_directory + "/Lnk/EVIL", false},
        {m_directory + "\\save\\EVIL", false},
    };
    for (const Way& way : ways) {
        for (const Name& name : names) {
            const std::string file = name.stem + way.extension;
            const std::string what = std::string(way.what) + " naming " + file;
            std::string quoted = file;
            if (way.extension == std::string(".iet")) {
                for (size_t at = quoted.find('\\'); at != std::string::npos; at = quoted.find('\\', at + 2)) {
                    quoted.insert(at, 1, '\\');
                }
            }
            std::string script = way.script;
            script.replace(script.find("NAME"), 4, quoted);
            Write("main.iet", script);
            Unmark("sub");
            m_engine.reset();
            m_log.clear();
            ASSERT_FALSE(Boot()) << what;
            RunFrames(5);
            EXPECT_EQ(name.runs, Ran("sub")) << what << "\n" << LogText();
            EXPECT_FALSE(Ran("evil")) << what << "\n" << LogText();
            EXPECT_FALSE(Loaded("evil")) << what;
            EXPECT_EQ(name.runs, LogLinesWith(kOutsideGame + file).empty()) << what << "\n" << LogText();
        }
    }
}

// The game's own [callnative] takes its module, method and parameter from variables a slot brought
// back. The module is a file of the game, never in the save folder (by any letter case, or through
// a link of the game), and loads only then, for a library acts as it loads; the method is a
// function the plug-in itself defines, never the C library's "system". A stranger's playthrough
// loads no plug-in at all, the game's own among them: each call says so with its place and gives
// an empty result. The player's own slot calls the game's plug-in.
TEST_F(CodeDoorTest, TheGamesCallNativeReachesOnlyItsOwnPluginAndFunctions)
{
    std::filesystem::copy_file(ECHO_PLUGIN, m_game->PathOf("plugin.so"));
    std::filesystem::copy_file(MARKED_PLUGIN, m_game->PathOf("save/evil.so"));
    std::filesystem::create_directory_symlink(m_saveDirectory, m_game->PathOf("lnk"));
    PluginLog log(m_game->PathOf("plugin.log"));
    Write("main.iet", "[stop]\n[callnative module=$plugin method=$m param=$p result=t.r]\n[stop]\n");
    const std::string command = "touch " + m_game->PathOf("pwned");
    struct Case {
        std::string plugin;
        const char* method;
        std::string param;
        const char* result;
    };
    const Case cases[] = {
        {"save/evil.so", "Echo", "x", ""},     {"SAVE/Evil.so", "Echo", "x", ""},
        {"lnk/evil.so", "Echo", "x", ""},      {m_saveDirectory + "/evil.so", "Echo", "x", ""},
        {"plugin.so", "system", command, ""},  {"plugin.so", "Echo", "x", "echo:x"},
        {"PLUGIN.DLL", "Echo", "y", "echo:y"},
    };
    for (const bool own : {false, true}) {
        if (own) {
            PlayAsOwner();
        }
        for (const Case& c : cases) {
            const std::string what = c.plugin + " " + c.method + (own ? ", the player's own slot" : "");
            ShareAndRun([&](CVordane& e) {
                e.GetVariables()->SetText("plugin", c.plugin);
                e.GetVariables()->SetText("m", c.method);
                e.GetVariables()->SetText("p", c.param);
            });
            EXPECT_EQ(own ? c.result : "", m_engine->GetVariables()->GetText("t.r")) << what << "\n" << LogText();
            EXPECT_EQ(own ? 0u : 1u,
                      LogLinesWith(std::string("main.iet(2): [callnative] ") + CGuestPlay::kPluginRefused + c.plugin)
                          .size())
                << what << "\n"
                << LogText();
            m_engine.reset();
            // The save folder's library never loads; for a guest no library does, the game's own
            // plug-in included.
            const std::string plugins = log.Take();
            if (own) {
                EXPECT_EQ(std::string::npos, ("\n" + plugins).find("\nloaded\n")) << what << "\n" << plugins;
            } else {
                EXPECT_EQ("", plugins) << what;
            }
            EXPECT_FALSE(Exists("pwned")) << what;
        }
    }
}

// A plug-in offers its own functions alone, each a method that takes and returns text, whose text the
// engine gives back through the plug-in's "Delete". A slot brings back the module, method and
// parameter of the game's own [callnative], or the names a game function hands to Lua: a variable or
// a constant of the plug-in, its "Delete" by that name or any other the loader resolves to it (an
// alias, a weak alias, an IFUNC: as a method it freed the slot's text, as a Lua function the Lua
// state), a name only a C++ compiler makes, and any function of a library that is no plug-in (one
// the game bundles, without "Delete", whose loader would load the save folder's library) are never
// called, and the game goes on. package.loadlib hands Lua only a function, and require opens the
// game's C module as ever, in the player's own play; a stranger's playthrough loads no plug-in, for
// [callnative] or into Lua, and says so. The plug-in's methods answer also under their second names. A plug-in
// whose only "Delete" is an older version ("Delete@V1") gives its texts back through that one, and
// its alias is no method either.
TEST_F(CodeDoorTest, APluginOffersOnlyItsOwnMethods)
{
    std::filesystem::copy_file(ECHO_PLUGIN, m_game->PathOf("plugin.so"));
    std::filesystem::copy_file(VERSIONED_PLUGIN, m_game->PathOf("versioned.so"));
    std::filesystem::create_directories(m_game->PathOf("lib"));
    std::filesystem::copy_file(ECHO_PLUGIN_WITHOUT_DELETE, m_game->PathOf("lib/libbundled.so"));
    std::filesystem::copy_file(MARKED_PLUGIN, m_game->PathOf("save/evil.so"));
    std::filesystem::copy_file(LUA_MODULE, m_game->PathOf("greet.so"));
    PluginLog log(m_game->PathOf("plugin.log"));
    Write("main.iet",
          "[lua]\ngame = {}\n"
          "function game.loadlib(lua, p)\n"
          "  local f = package.loadlib(p.file, p.name); got = f and f() or tostring(f)\nend\n"
          "function game.require(lua, p) got = require(p.file).word end\n"
          "[/lua]\n"
          "[stop]\n[callnative module=$plugin method=$m param=$p result=t.r]\n[var name=t.after data=1]\n[stop]\n");
    struct Case {
        std::string module;
        std::string method;
        std::string param;
        // For a row of Lua: the game function that the slot's [calllua] gives the module as its file
        // and the method as its name.
        const char* lua;
        // t.r, or what the game function got.
        const char* result;
        // What the plug-ins logged: the game's method gives its text back through the plug-in's own
        // "Delete", nothing else reaches "Delete", and the save folder's library never loads.
        const char* log;
    };
    const Case cases[] = {
        {"plugin.so", "Echo", "x", nullptr, "echo:x", "deleted echo:x\nunloaded\n"},
        {"lib/libbundled.so", "LoadObject", m_saveDirectory + "/evil.so", nullptr, "", "unloaded\n"},
        {"plugin.so", "counter", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "banner", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Delete", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Delete", std::string(64, 'x'), nullptr, "", "unloaded\n"},
        {"plugin.so", "_Z5ShoutPKc", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Release", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Release", std::string(64, 'x'), nullptr, "", "unloaded\n"},
        {"plugin.so", "Forget", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Drop", "x", nullptr, "", "unloaded\n"},
        {"plugin.so", "Repeat", "x", nullptr, "echo:x", "deleted echo:x\nunloaded\n"},
        {"plugin.so", "EchoChosen", "x", nullptr, "echo:x", "deleted echo:x\nunloaded\n"},
        {"versioned.so", "Echo", "x", nullptr, "echo:x", "deleted echo:x\nunloaded\n"},
        {"versioned.so", "Release", std::string(64, 'x'), nullptr, "", "unloaded\n"},
        {"greet.so", "Greet", "", "game.loadlib", "hi", ""},
        {"greet.so", "greetCount", "", "game.loadlib", "nil", ""},
        {"greet", "", "", "game.require", "hello", ""},
        // Lua keeps the library it loaded until its state closes with the engine.
        {"plugin.so", "Delete", "", "game.loadlib", "nil", "unloaded\n"},
        {"plugin.so", "Release", "", "game.loadlib", "nil", "unloaded\n"},
        {"plugin.so", "Forget", "", "game.loadlib", "nil", "unloaded\n"},
        {"plugin.so", "Drop", "", "game.loadlib", "nil", "unloaded\n"},
        {"versioned.so", "Release", "", "game.loadlib", "nil", "unloaded\n"},
    };
    for (const bool own : {false, true}) {
        if (own) {
            PlayAsOwner();
        }
        for (const Case& c : cases) {
            const std::string what = c.module + " " + c.method + (own ? ", the player's own slot" : "");
            // A stranger's playthrough calls no plug-in, hands Lua no function of any, and loads none.
            const bool guestRefuses = !own;
            ShareAndRun([&](CVordane& e) {
                if (c.lua != nullptr) {
                    e.GetCaret().m_queue.push_back(
                        Block("calllua", {{"function", c.lua}, {"file", c.module}, {"name", c.method}}));
                    return;
                }
                e.GetVariables()->SetText("plugin", c.module);
                e.GetVariables()->SetText("m", c.method);
                e.GetVariables()->SetText("p", c.param);
            });
            if (c.lua == nullptr) {
                EXPECT_EQ(guestRefuses ? "" : c.result, m_engine->GetVariables()->GetText("t.r")) << what << "\n"
                                                                                                   << LogText();
            } else if (guestRefuses) {
                // package.loadlib answers nil; require finds no loader and raises, so got stays unset.
                const char* const check =
                    c.lua == std::string("game.loadlib") ? "assert(got == 'nil')" : "assert(got == nil)";
                EXPECT_FALSE(m_engine->LuaDoString(check)) << what << "\n" << LogText();
            } else {
                const std::string check = std::string("assert(got == '") + c.result + "')";
                EXPECT_FALSE(m_engine->LuaDoString(check)) << what << "\n" << LogText();
            }
            const std::vector<std::string> refusals =
                LogLinesWith(std::string(c.lua != nullptr ? "[Lua] " : "[callnative] ") + CGuestPlay::kPluginRefused);
            EXPECT_EQ(guestRefuses, !refusals.empty()) << what << "\n" << LogText();
            for (const std::string& line : refusals) {
                EXPECT_NE(std::string::npos, line.find(c.module)) << what << "\n" << line;
            }
            EXPECT_EQ("1", m_engine->GetVariables()->GetText("t.after")) << what;
            m_engine.reset();
            EXPECT_EQ(guestRefuses ? "" : c.log, log.Take()) << what;
        }
    }
}

// A plug-in that is also a Lua C module defines "luaopen_plugin", which takes a Lua state: handed a
// slot's text as one it ended the engine. The game's [callnative] never calls such an entry, by the
// name the player's slot gives or by its own, nor by a second name of the same function
// ("OpenModule"), and one line names the method; the plug-in's own method answers as ever.
TEST_F(CodeDoorTest, CallNativeNeverCallsALuaModulesEntry)
{
    PlayAsOwner();
    std::filesystem::copy_file(ECHO_PLUGIN, m_game->PathOf("plugin.so"));
    PluginLog log(m_game->PathOf("plugin.log"));
    Write("main.iet",
          "[stop]\n[callnative module=plugin.so method=$f.method param=x result=t.r]\n"
          "[callnative module=plugin.so method=luaopen_plugin param=x result=t.own]\n"
          "[var name=t.after data=1]\n[stop]\n");
    const auto refusal = [](int line, const std::string& method) {
        return "main.iet(" + std::to_string(line) + "): [callnative method=\"" + method +
            "\"] Lua のモジュールを開く関数のため、呼び出しません。";
    };
    struct Case {
        const char* method;
        const char* result;
    };
    const Case cases[] = {{"luaopen_plugin", ""}, {"luaopen_", ""}, {"OpenModule", ""}, {"Echo", "echo:x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ShareAndRun([&](CVordane& e) { e.GetVariables()->SetText("f.method", c.method); });
        EXPECT_EQ(c.result, m_engine->GetVariables()->GetText("t.r")) << LogText();
        EXPECT_EQ("1", m_engine->GetVariables()->GetText("t.after")) << LogText();
        std::vector<std::string> expected{refusal(3, "luaopen_plugin")};
        if (*c.result == '\0') {
            expected.insert(expected.begin(), refusal(2, c.method));
        }
        EXPECT_EQ(expected, LogLinesWith("Lua のモジュールを開く関数")) << LogText();
        m_engine.reset();
        EXPECT_EQ(std::string::npos, log.Take().find("luaopen"));
    }
}

// A game function hands its parameter to Lua's own loaders; a slot's [calllua] gives the name.
// They reach the game's files alone (the honest rows), never a save folder of its own or a file
// outside the game. The game's plug-in loads from the player's own slot; a stranger's playthrough
// loads no plug-in, and says so.
TEST_F(CodeDoorTest, LuasOwnLoadersTakeASlotsNameToTheGamesFilesAlone)
{
    std::filesystem::copy_file(MARKED_PLUGIN, m_game->PathOf("save/evil.so"));
    std::filesystem::copy_file(ECHO_PLUGIN, m_game->PathOf("plugin.so"));
    PluginLog log(m_game->PathOf("plugin.log"));
    const TempDir outside("outside");
    outside.Write("secret.txt", "secret");
    Write("save/evil.lua", LuaMarking("evil"));
    Write("util.lua", LuaMarking("util"));
    Write("data.txt", "data");
    Write("main.iet",
          "[lua]\ngame = {}\n"
          "function game.dofile(lua, p) dofile(p.file) end\n"
          "function game.loadfile(lua, p) local f = loadfile(p.file); if f then f() end end\n"
          "function game.require(lua, p) require(p.file) end\n"
          "function game.loadlib(lua, p) loaded = package.loadlib(p.file, 'Echo') ~= nil end\n"
          "function game.file(lua, p) read = lua:file(p.file) end\n"
          "[/lua]\n[stop]\n[stop]\n[stop]\n");
    struct Case {
        const char* function;
        std::string file;
        // The Lua condition afterwards.
        const char* check;
    };
    const Case cases[] = {
        {"game.dofile", "save/evil.lua", "true"},
        {"game.loadfile", "save/evil.lua", "true"},
        {"game.require", "save.evil", "true"},
        {"game.loadlib", "save/evil.so", "loaded == false"},
        {"game.file", outside.PathOf("secret.txt"), "read == nil"},
        {"game.dofile", "util.lua", "true"},
        {"game.loadfile", "util.lua", "true"},
        {"game.require", "util", "true"},
        {"game.loadlib", "plugin.so", "loaded == true"},
        {"game.file", "data.txt", "read == 'data'"},
    };
    for (const bool own : {false, true}) {
        if (own) {
            PlayAsOwner();
        }
        for (const Case& c : cases) {
            const std::string what = std::string(c.function) + " " + c.file + (own ? ", the player's own slot" : "");
            const bool guestRefuses = !own && c.function == std::string("game.loadlib");
            ShareAndRun([&](CVordane& e) {
                e.GetCaret().m_queue.push_back(Block("calllua", {{"function", c.function}, {"file", c.file}}));
            });
            EXPECT_FALSE(
                m_engine->LuaDoString(std::string("assert(") + (guestRefuses ? "loaded == false" : c.check) + ")"))
                << what << "\n"
                << LogText();
            EXPECT_EQ(guestRefuses ? 1u : 0u,
                      LogLinesWith(std::string("[Lua] ") + CGuestPlay::kPluginRefused + c.file).size())
                << what << "\n"
                << LogText();
            EXPECT_FALSE(Ran("evil")) << what;
            EXPECT_EQ(c.file.rfind("util", 0) == 0, Ran("util")) << what << "\n" << LogText();
            EXPECT_FALSE(log.TakeLoaded()) << what;
        }
    }
}

} // namespace vordane::test
