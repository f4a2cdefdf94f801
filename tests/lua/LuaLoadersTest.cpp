// Lua's own ways from a name to code (dofile, loadfile, require, package.loadlib) and lua:file
// take whatever name a game function hands them, and that name may come from a save. What they
// reach is the game's own: its folder, then its packs, never the folder the program was started
// from, a save folder of its own or a save file; libraries load by the plug-in rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "tests/lua/LuaRig.h"
#include "tests/support/GameFolder.h"
#include "tests/support/PackWriter.h"

namespace vordane {
namespace {

namespace fs = std::filesystem;
using test::LuaRig;

const char* const kOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
const char* const kPluginOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、プラグインとして読み込みません。 file:";

// Each Lua file sets the global "mark" to its own name.
std::string Marking(const std::string& name)
{
    return "mark = '" + name + "'; return '" + name + "'";
}

// The process's working folder for one test.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) : m_previous(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(m_previous); }

private:
    fs::path m_previous;
};

// A game whose saves go to a folder of their own inside it ("save"), reached also through a link
// ("saves"); its Lua loose, in a sub-folder, in its root pack and in a pack of its folder
// ("mods.pfs"); beside it another folder, and the program started from a third that holds a
// stranger's "util.lua" and "stranger.lua".
class LuaLoadersTest : public ::testing::Test {
protected:
    LuaLoadersTest()
    {
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("GameDataPath", m_game.Path());
        settings->SetString("SaveDataPath", m_game.PathOf("save"));
        m_game.Write("util.lua", Marking("util"));
        m_game.Write("lib/tool.lua", Marking("tool"));
        m_game.Write("root.pfs", test::BuildPack(test::PackFormat::Pf2, {{"packed.lua", Marking("packed")}}));
        m_game.Write("mods.pfs", test::BuildPack(test::PackFormat::Pf1, {{"deep.lua", Marking("deep")}}));
        m_game.Write("save/evil.lua", Marking("evil"));
        m_game.Write("slot1.dat", std::string("BOWS\xE8\x03\0\0", 8) + "\n" + Marking("evil"));
        fs::create_directory_symlink(m_game.PathOf("save"), m_game.PathOf("saves"));
        m_outside.Write("evil.lua", Marking("evil"));
        m_started.Write("util.lua", Marking("stranger"));
        m_started.Write("stranger.lua", Marking("stranger"));
        CPackFile::ClearCache();
    }
    ~LuaLoadersTest() override { CDynamicVariables::ReleaseInstance(); }

    std::string Outside() const { return "../" + fs::path(m_outside.Path()).filename().string(); }

    // The log lines of the rig's engine that contain the text.
    static size_t Logged(const LuaRig& rig, const std::string& text)
    {
        size_t count = 0;
        for (const auto& line : rig.engine->log) {
            count += line.first == 1 && line.second.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    test::GameFolder m_game{"luaload"};
    test::TempDir m_outside{"beside"};
    test::TempDir m_started{"started"};
};

TEST_F(LuaLoadersTest, DofileAndLoadfileRunTheGamesFilesAlone)
{
    struct Name {
        std::string name;
        // The mark the file left; "nil" when nothing ran.
        const char* mark;
        // Whether the refusal is logged (a missing file is not).
        bool refused;
    };
    const Name names[] = {
        {"util.lua", "util", false},
        {"./util.lua", "util", false},
        {"lib/tool.lua", "tool", false},
        {"LIB\\Tool.lua", "tool", false},
        {"packed.lua", "packed", false},
        {"mods/deep.lua", "deep", false},
        {m_game.PathOf("util.lua"), "util", false},
        {"save/evil.lua", "nil", true},
        {"SAVE/evil.lua", "nil", true},
        {"saves/evil.lua", "nil", true},
        {m_game.PathOf("save/evil.lua"), "nil", true},
        {Outside() + "/evil.lua", "nil", true},
        {m_outside.PathOf("evil.lua"), "nil", true},
        {"slot1.dat", "nil", true},
        // Only in the folder the program was started from.
        {"stranger.lua", "nil", false},
    };
    struct Way {
        const char* what;
        const char* code; // NAME stands for the name
    };
    const Way ways[] = {
        {"dofile", "ok, result = pcall(dofile, [[NAME]])"},
        {"loadfile", "local f, e = loadfile([[NAME]]); ok = f ~= nil; result = f and f() or e"},
    };
    const ScopedWorkingFolder started(m_started.Path());
    for (const Way& way : ways) {
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(way.what) + " " + n.name);
            LuaRig rig;
            std::string code = way.code;
            code.replace(code.find("NAME"), 4, n.name);
            rig.Run(code);
            EXPECT_EQ(rig.Eval("mark"), n.mark);
            EXPECT_EQ(rig.Eval("ok"), std::string(n.mark) != "nil" ? "true" : "false");
            if (std::string(n.mark) != "nil") {
                EXPECT_EQ(rig.Eval("result"), n.mark);
            }
            EXPECT_EQ(Logged(rig, std::string("[Lua] ") + way.what + ": "), n.refused ? 1u : 0u);
        }
    }
}

// A loose file keeps Lua's own file names in its messages; no name means no file, not the input.
TEST_F(LuaLoadersTest, DofileKeepsLuasFileNamesAndNeedsAName)
{
    m_game.Write("broken.lua", "#!/usr/bin/lua\nlocal x = 1\nerror('late')");
    LuaRig rig;
    rig.Run("ok, e = pcall(dofile, 'broken.lua')");
    EXPECT_EQ(rig.Eval("e"), "broken.lua:3: late");
    rig.Run("ok, e = pcall(dofile)");
    EXPECT_EQ(rig.Eval("ok"), "false");
    rig.Run("f, e = loadfile('missing.lua')");
    EXPECT_EQ(rig.Eval("e"), "cannot open missing.lua");
}

TEST_F(LuaLoadersTest, RequireFindsTheGamesModulesWhereverTheProgramStarted)
{
    struct Module {
        const char* name;
        const char* mark;
    };
    const Module modules[] = {
        {"util", "util"}, // a stranger's util.lua lies where the program started
        {"lib.tool", "tool"}, {"packed", "packed"},  {"mods.deep", "deep"},
        {"save.evil", "nil"}, {"saves.evil", "nil"}, {"stranger", "nil"},
    };
    const ScopedWorkingFolder started(m_started.Path());
    for (const Module& m : modules) {
        SCOPED_TRACE(m.name);
        LuaRig rig;
        rig.Run(std::string("ok, result = pcall(require, '") + m.name + "')");
        EXPECT_EQ(rig.Eval("mark"), m.mark);
        EXPECT_EQ(rig.Eval("ok"), std::string(m.mark) != "nil" ? "true" : "false");
    }
    LuaRig rig;
    // Both the Lua file and the library of that name are refused, and say so.
    rig.Run("ok, e = pcall(require, 'save.evil')");
    EXPECT_NE(rig.Eval("e").find(std::string(kOutsideGame) + "./save/evil.lua"), std::string::npos) << rig.Eval("e");
    EXPECT_NE(rig.Eval("e").find(std::string(kPluginOutsideGame) + "./save/evil.so"), std::string::npos);
    EXPECT_EQ(Logged(rig, "[Lua] require: "), 2u);
    // Lua's own environment lists never lead outside the game.
    EXPECT_EQ(rig.Eval("package.path .. ' ' .. package.cpath"), "./?.lua ./?.so");
    // A syntax error of the game's module is an error, as in Lua.
    m_game.Write("bad.lua", "x = = 1");
    rig.Run("ok, e = pcall(require, 'bad')");
    EXPECT_EQ(rig.Eval("e").rfind("error loading module 'bad' from file './bad.lua':", 0), 0u) << rig.Eval("e");
}

// A library is code that acts as it loads: package.loadlib and require's library search load the
// game's own library by the plug-in rule, and only functions it defines itself. A plug-in's
// "Delete", by that name or any other the loader resolves to it, and a C++ name are no function for
// Lua either (called, "Delete" would free the Lua state): nil, the reason and "init", as for a
// function the library lacks; so is a second name of an older version of "Delete" ("Delete@V1"), the
// only one of versioned.so. The plug-ins' own methods are there as ever.
TEST_F(LuaLoadersTest, LibrariesLoadByThePluginRule)
{
    fs::copy_file(LUA_MODULE, m_game.PathOf("greet.so"));
    fs::copy_file(ECHO_PLUGIN, m_game.PathOf("plugin.so"));
    fs::copy_file(VERSIONED_PLUGIN, m_game.PathOf("versioned.so"));
    fs::copy_file(LUA_MODULE, m_game.PathOf("save/evil.so"));
    fs::copy_file(LUA_MODULE, m_outside.PathOf("evil.so"));
    const std::string log = m_game.PathOf("loaded.txt");
    setenv("GREET_MODULE_LOG", log.c_str(), 1);
    struct Case {
        std::string code;
        std::string result;
        // Whether the game's own library loads; a stranger's never does, not even its initialiser.
        bool games;
    };
    std::vector<Case> cases = {
        {"result = package.loadlib('greet.so', 'Greet')()", "hi", true},
        {"result = require('greet').word", "hello", true},
        {"result = require('greet.inner')", "inner", true},
        {"local f, e, where = package.loadlib('greet.so', 'system'); result = where", "init", true},
        // Data of the library is no function Lua could call.
        {"local f, e, where = package.loadlib('greet.so', 'greetCount'); result = where", "init", true},
        {"local f, e, where = package.loadlib('save/evil.so', 'Greet'); result = where", "open", false},
        {"local f, e, where = package.loadlib('SAVE/EVIL.SO', 'Greet'); result = where", "open", false},
        {"local f, e, where = package.loadlib('saves/evil.so', 'Greet'); result = where", "open", false},
        {"local f, e, where = package.loadlib([[" + m_outside.PathOf("evil.so") + "]], 'Greet'); result = where",
         "open", false},
        {"local f, e, where = package.loadlib('" + Outside() + "/evil.so', 'Greet'); result = where", "open", false},
        {"local f, e, where = package.loadlib('libc.so.6', 'puts'); result = where", "open", false},
        {"result = tostring(pcall(require, 'save.evil'))", "false", false},
        {"result = type(package.loadlib('plugin.so', 'Echo'))", "function", true},
        {"result = type(package.loadlib('plugin.so', 'EchoChosen'))", "function", true},
        {"result = type(package.loadlib('versioned.so', 'Echo'))", "function", true},
        {"result = type(package.loadlib('versioned.so', 'EchoChosen'))", "function", true},
    };
    const std::pair<std::string, std::vector<std::string>> refusals[] = {
        {"plugin.so", {"Delete", "Release", "Forget", "Drop", "_Z5ShoutPKc"}},
        {"versioned.so", {"Release", "Forget", "Drop"}},
    };
    for (const auto& plugin : refusals) {
        for (const std::string& name : plugin.second) {
            cases.push_back(
                {"local f, e, where = package.loadlib('" + plugin.first + "', '" + name +
                     "'); result = tostring(f) .. ' ' .. where .. ' ' .. e",
                 "nil init function '" + name + "' of " + plugin.first + " is the plug-in's Delete or a C++ name",
                 true});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fs::remove(log);
        {
            LuaRig rig;
            rig.Run(c.code);
            EXPECT_EQ(rig.Eval("result"), c.result);
        }
        if (!c.games) {
            EXPECT_FALSE(fs::exists(log));
        }
    }
    unsetenv("GREET_MODULE_LOG");
    LuaRig rig;
    rig.Run("f, e = package.loadlib('save/evil.so', 'Greet')");
    EXPECT_EQ(rig.Eval("e"), std::string(kPluginOutsideGame) + "save/evil.so");
    EXPECT_EQ(Logged(rig, "[Lua] package.loadlib: "), 1u);
}

// The engine's Lua state is opened with its host, which its loaders need: without one there is no
// state at all, never one whose dofile, require and package.loadlib are Lua's own (the stock dofile
// would run the stranger's "util.lua" where the program started).
TEST_F(LuaLoadersTest, AStateWithoutItsHostIsNone)
{
    const ScopedWorkingFolder started(m_started.Path());
    CLua hostless{std::shared_ptr<ILuaEngine>()};
    EXPECT_EQ(hostless.GetState(), nullptr);
    EXPECT_TRUE(hostless.DoString("dofile('util.lua')"));
    EXPECT_EQ(hostless.GetLastError(), "エンジンのないLuaの状態は開けません");
    LuaRig rig;
    rig.Run("dofile('util.lua')");
    EXPECT_EQ(rig.Eval("mark"), "util");
}

// lua:file reads by the rule of [file]: inside the game or save folder, and the game's packs.
// A zip of a shared save folder may leave, at a name of the game's Lua, a link to a file the kernel
// makes up: every road from a name to code reads it as a file that is not there, by a link or a
// folder link on the way, and lua:file reads nothing of it either. The twin: a link to the game's own
// file runs and reads as ever.
TEST_F(LuaLoadersTest, NoRoadFromANameReadsAFileTheKernelMakes)
{
    m_game.Write("data/kept.lua", Marking("kept"));
    struct Link {
        // The name the game's Lua gives, with the module's name for require ("" where none fits).
        const char* name;
        const char* module;
        // Where the link at the name's first part leads.
        std::string target;
        bool kernel;
    };
    std::vector<Link> links = {
        {"kept.lua", "kept", m_game.PathOf("data/kept.lua"), false},
        {"environ.lua", "environ", "/proc/self/environ", true},
        {"null.lua", "null", "/dev/null", true},
        {"self/environ", "", "/proc/self", true},
    };
    if (fs::exists("/sys/devices/system/cpu/possible")) {
        links.push_back({"possible.lua", "possible", "/sys/devices/system/cpu/possible", true});
    }
    for (const Link& link : links) {
        const std::string name = link.name;
        fs::create_symlink(link.target, m_game.PathOf(name.substr(0, name.find('/'))));
    }
    struct Road {
        const char* what;
        // NAME and MODULE stand for the link's; the code leaves its answer in "result".
        const char* code;
        // What result holds for the game's file, and how it starts for one that is not there (""
        // where it is nil).
        const char* read;
        const char* missing;
    };
    const Road roads[] = {
        {"dofile", "local ok, e = pcall(dofile, [[NAME]]) result = ok and mark or e", "kept", "cannot open NAME"},
        {"loadfile", "local f, e = loadfile([[NAME]]) result = f and f() or e", "kept", "cannot open NAME"},
        {"require", "local ok, e = pcall(require, 'MODULE') result = ok and mark or e", "kept",
         "module 'MODULE' not found"},
        {"include", "lua:include([[NAME]]) result = mark", "kept", ""},
        {"lua:file", "result = lua:file([[NAME]])", "mark = 'kept'; return 'kept'", ""},
    };
    const auto replaced = [](std::string text, const Link& link) {
        for (const auto& [mark, value] : {std::make_pair("NAME", link.name), std::make_pair("MODULE", link.module)}) {
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
                text.replace(at, std::strlen(mark), value);
            }
        }
        return text;
    };
    for (const Road& road : roads) {
        for (const Link& link : links) {
            if (std::string(road.what) == "require" && *link.module == '\0') {
                continue;
            }
            SCOPED_TRACE(std::string(road.what) + " " + link.name);
            LuaRig rig;
            rig.Run(replaced(road.code, link));
            const std::string result = rig.Eval("result");
            if (!link.kernel) {
                EXPECT_EQ(road.read, result);
            } else if (*road.missing != '\0') {
                EXPECT_EQ(0u, result.find(replaced(road.missing, link))) << result;
            } else if (std::string(road.what) == "include") {
                EXPECT_EQ("nil", result);
                EXPECT_EQ("includeで対象のファイルが見つかりません", rig.lua->GetLastError());
            } else {
                EXPECT_EQ("nil", result);
            }
        }
    }
}

TEST_F(LuaLoadersTest, FileReadsWithinTheGameAndSaveFolders)
{
    m_game.Write("data.txt", "data");
    m_game.Write("save/notes.txt", "notes");
    m_game.Write("root.pfs", test::BuildPack(test::PackFormat::Pf2, {{"packed.txt", "packed"}}));
    m_outside.Write("secret.txt", "secret");
    CPackFile::ClearCache();
    const std::string refused = "ゲームのフォルダとセーブのフォルダの外のファイルは扱えません（\"..\"は使えません）。";
    struct Case {
        std::string name;
        const char* content;
        std::string error;
    };
    const Case cases[] = {
        {"data.txt", "data", ""},
        {"packed.txt", "packed", ""},
        {"save/notes.txt", "notes", ""},
        {m_game.PathOf("save/notes.txt"), "notes", ""},
        {m_outside.PathOf("secret.txt"), "nil", refused + " file:" + m_outside.PathOf("secret.txt")},
        {Outside() + "/secret.txt", "nil", refused + " file:" + Outside() + "/secret.txt"},
        {"/etc/passwd", "nil", refused + " file:/etc/passwd"},
        {"missing.txt", "nil", "指定されたファイルが見つかりません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaRig rig;
        EXPECT_EQ(rig.Eval("lua:file([[" + c.name + "]])"), c.content);
        EXPECT_EQ(rig.lua->GetLastError(), c.error);
    }
}

} // namespace
} // namespace vordane
