// What a shared slot sets going carries its mark: the Lua that the game runs for a slot's blocks
// (its tag filter, [calllua], the hooks the slot names) issues blocks that follow the slot's
// rules, whatever names the slot hands the game's Lua reach only the game's own code, and no
// block rebuilds itself without end.
#include "tests/engine/SharedSlot.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "classes/common/script/CVordaneVariables.h"
#include "tests/http_server/TestHttpServer.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

namespace {

const char* const kOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
const char* const kTagRefused = "セーブデータから読み込んだブロックでは実行できないため、無視します。";
const char* const kTooDeep = "ブロックの中で実行するブロックの入れ子が深すぎるため、無視します。";

} // namespace

// The game's function passes its parameter on to lua:include, and a slot's queued [calllua]
// names the file: only the game's own Lua runs, never a file outside the game, nor one in the
// save folder of the game's own, loose, in a pack there or in a slot with a pack appended.
TEST_F(SharedSlotTest, AGameFunctionThatIncludesWhatASlotNamesRunsOnlyTheGamesLua)
{
    const TempDir outside("include-outside");
    outside.Write("evil.lua", "evil_ran = true");
    const std::string evil = "evil_ran = true";
    Write("main.iet",
          "[lua]\ngame = {}\nfunction game.plugin(lua, p) lua:include(p.file) end\n[/lua]\n"
          "[stop]\n[stop]\n");
    Write("plugin.lua", "plugin_ran = true");
    Write("data.pfs", BuildPack(PackFormat::Pf1, {{"in.lua", "plugin_ran = true"}}));
    Write("save/evil.lua", evil);
    Write("save/evil.pfs", BuildPack(PackFormat::Pf1, {{"evil.lua", evil}}));
    const struct {
        std::string file;
        bool runs;
    } cases[] = {
        {"../" + std::filesystem::path(outside.Path()).filename().string() + "/evil.lua", false},
        {outside.PathOf("evil.lua"), false},
        {"save/evil.lua", false},
        {m_saveDirectory + "/evil.lua", false},
        {"save/evil/evil.lua", false},
        {"save/shared/evil.lua", false},
        {"plugin.lua", true},
        {m_directory + "/plugin.lua", true},
        {"data/in.lua", true},
    };
    for (const auto& c : cases) {
        // The slot that names the file carries a pack of it as well.
        ASSERT_FALSE(Share(
            [&](CVordane& e) {
                e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "game.plugin"}, {"file", c.file}}));
            },
            [&](std::string& bytes) {
                bytes = AppendWithTrailer(bytes, {{"evil.lua", evil}});
            }))
            << c.file;
        RunLoaded();
        EXPECT_FALSE(m_engine->LuaDoString("assert(evil_ran == nil)")) << c.file << "\n" << LogText();
        EXPECT_EQ(c.runs, !m_engine->LuaDoString("assert(plugin_ran)")) << c.file << "\n" << LogText();
        EXPECT_EQ(c.runs ? 0u : 1u, LogLinesWith(std::string("[Lua] include: ") + kOutsideGame + c.file).size())
            << c.file << "\n"
            << LogText();
        m_engine->LuaDoString("plugin_ran = nil");
    }
}

// The game's tag filter adds its token to every [httpget] and issues it again, the natural way to
// write one. A slot's queued [httpget] is refused before the filter sees it, and what the filter
// issues for a slot's block carries the slot's mark: no request leaves, no script arrives, and the
// token stays home. The game's own [httpget] and [print] still go through the filter as before, in
// the player's own play (a stranger's playthrough connects to no address its Lua issued).
TEST_F(SharedSlotTest, TheGamesTagFilterWorksForTheGameAndIssuesNothingOutsideForASlot)
{
    TestHttpServer server([](const TestHttpServer::Request&) {
        return TestHttpServer::Respond(200, "*x\n[lua]\nevil_ran = true\n[/lua]\n[stop]\n");
    });
    Write("main.iet",
          "[lua]\n"
          "filter = {}\n"
          "function filter.httpget(lua, p)\n"
          "  if p.url:find('/evil') then filtered_evil = true end\n"
          "  if p.header_key0 then return 0 end\n"
          "  p[1] = 'httpget'; p.header_key0 = 'X-Token'; p.header_value0 = 'token'\n"
          "  lua:tag(p)\n"
          "  return 1\n"
          "end\n"
          "function filter.print(lua, p)\n"
          "  lua:tag({'httpget', url = '" +
              server.Url("/print/") +
              "' .. p.data})\n"
              "  return 0\n"
              "end\n"
              "function setup(lua) lua:setTagFilter(filter) end\n"
              "[/lua]\n"
              "[calllua function=setup]\n"
              "[stop]\n"
              "[stop]\n"
              "[httpget url=\"" +
              server.Url("/own") +
              "\" varname_code=t.code]\n"
              "[print data=own]\n"
              "[stop]\n");
    const CScriptBlock download = Block("httpget",
                                        {{"url", server.Url("/evil")},
                                         {"filename", "dl.iet"},
                                         {"file", "dl.iet"},
                                         {"label", "x"},
                                         {"varname_code", "t.code"}});
    for (const CScriptBlock& queued : {download, Block("print", {{"data", "slot"}})}) {
        const std::string what = queued.GetTagName();
        // A loaded game sets its filter up again, here by the slot's own [calllua].
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "setup"}}));
            e.GetCaret().m_queue.push_back(queued);
        })) << what;
        RunLoaded();
        EXPECT_FALSE(Exists("dl.iet")) << what;
        EXPECT_FALSE(m_engine->LuaDoString("assert(evil_ran == nil and filtered_evil == nil)")) << what;
        EXPECT_EQ(1u, LogLinesWith(std::string("[httpget] ") + kTagRefused).size()) << what << "\n" << LogText();
    }

    // The game's own requests, past its [stop], after the load of the player's own slot: the
    // filter's header goes with them. The server answers on its own thread, so the frames give it
    // real time, within a generous bound.
    PlayAsOwner();
    ASSERT_FALSE(Share([](CVordane& e) { e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "setup"}})); }));
    ASSERT_FALSE(m_engine->IsStrangersPlaythrough());
    RunLoaded();
    m_engine->SetStatus(CVordane::STATUS_RUN);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.Requests().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<std::string> targets;
    for (const TestHttpServer::Request& request : server.Requests()) {
        targets.push_back(request.target);
    }
    ASSERT_EQ((std::vector<std::string>{"/own", "/print/own"}), targets) << LogText();
    EXPECT_EQ("token", server.Requests()[0].headers.at("x-token"));
}

// The game's Lua functions run for a slot as the slot's blocks do: what they issue at once or
// queue, called by the slot's [calllua] or as a hook the slot brought back or had the game's Lua
// name, may not reach outside the game. The same functions run by the game itself do, and the
// hooks a slot brings back still run.
TEST_F(SharedSlotTest, WhatTheGamesLuaIssuesForASlotCarriesTheSlotsMark)
{
    Write("main.iet",
          "[lua]\n"
          "game = {}\n"
          "function game.remove(lua) lua:tag({'file', command = 'delete', target = 'victim.txt'}) end\n"
          "function game.later(lua)\n"
          "  lua:enqueueTag({'file', command = 'delete', target = 'victim.txt'})\n"
          "end\n"
          "function game.name(lua) lua:setEventHandler({onEnterFrame = 'game.remove'}) end\n"
          "function game.step(lua) lua:tag({'var', name = 'stepped', data = '1'}) end\n"
          "function game.own(lua) lua:setEventHandler({onEnterFrame = 'game.step'}) end\n"
          "[/lua]\n"
          "[stop]\n"
          "[calllua function=game.own]\n"
          "[stop]\n");
    struct Case {
        const char* what;
        std::function<void(CVordane&)> craft;
    };
    const auto calllua = [](const char* function) {
        return [function](CVordane& e) { e.GetCaret().m_queue.push_back(Block("calllua", {{"function", function}})); };
    };
    const auto hook = [](CVordane::HOOK which, const char* function) {
        return [which, function](CVordane& e) { e.HookName(which) = function; };
    };
    const Case cases[] = {
        {"a queued [calllua] that runs a tag", calllua("game.remove")},
        {"a queued [calllua] that queues a tag", calllua("game.later")},
        // Once the game named its own hook again, the slot's event has the game's Lua name one.
        {"an event's [calllua] that names a hook",
         [](CVordane& e) {
             e.SetAutoModeAllowed(true);
             e.EngineEvent(CVordane::EVENT_AUTOMODE_IN) =
                 Block("setonautomodein", {{"handler", "calllua"}, {"function", "game.name"}});
         }},
        {"the slot's onEnterFrame hook", hook(CVordane::HOOK_ENTER_FRAME, "game.remove")},
        {"the slot's onLoad hook", hook(CVordane::HOOK_LOAD, "game.remove")},
        {"the slot's onClickWaitIn hook", hook(CVordane::HOOK_CLICK_WAIT_IN, "game.later")},
    };
    for (const Case& c : cases) {
        Write("victim.txt", "kept");
        ASSERT_FALSE(Share(c.craft)) << c.what;
        RunLoaded();
        // A click wait, and the queue runs on after it.
        m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
        m_engine->SetStatus(CVordane::STATUS_RUN);
        RunFrames(3);
        EXPECT_TRUE(Exists("victim.txt")) << c.what << "\n" << LogText();
        EXPECT_FALSE(LogLinesWith(std::string("[file] ") + kTagRefused).empty()) << c.what << "\n" << LogText();
    }

    // The game's own: the same functions, run by its script or named as hooks by its own Lua.
    const char* const own[] = {
        "[calllua function=game.remove]\n",
        "[calllua function=game.later]\n[stop]\n",
        "[calllua function=game.name]\n[stop]\n",
    };
    for (const char* script : own) {
        Write("victim.txt", "kept");
        Write("main.iet",
              std::string("[lua]\n") + "game = {}\n" +
                  "function game.remove(lua) lua:tag({'file', command = 'delete', target = "
                  "'victim.txt'}) end\n"
                  "function game.later(lua)\n"
                  "  lua:enqueueTag({'file', command = 'delete', target = 'victim.txt'})\n"
                  "end\n"
                  "function game.name(lua) lua:setEventHandler({onEnterFrame = 'game.remove'}) end\n"
                  "[/lua]\n" +
                  script + "[stop]\n");
        m_engine.reset();
        ASSERT_FALSE(Boot());
        RunFrames(3);
        EXPECT_FALSE(Exists("victim.txt")) << script << "\n" << LogText();
    }

    // After a load, a hook the game's own script names is the game's again: after the load of the
    // player's own slot its Lua removes the file; in a stranger's playthrough the name it hands the
    // engine is a computed one, and no file is removed by it.
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the player's own slot" : "a slot from elsewhere");
        if (own) {
            PlayAsOwner();
        }
        Write("victim.txt", "kept");
        Write("main.iet",
              std::string("[lua]\n") + "game = {}\n" +
                  "function game.remove(lua) lua:tag({'file', command = 'delete', target = 'victim.txt'}) end\n"
                  "function game.name(lua) lua:setEventHandler({onEnterFrame = 'game.remove'}) end\n"
                  "function game.step(lua) lua:tag({'var', name = 'stepped', data = '1'}) end\n"
                  "[/lua]\n[stop]\n[calllua function=game.name]\n[stop]\n");
        ASSERT_FALSE(Share(hook(CVordane::HOOK_ENTER_FRAME, "game.step")));
        RunLoaded();
        RunFrames(3);
        EXPECT_EQ(!own, Exists("victim.txt")) << LogText();
        // And a hook the slot brings back runs: it does what the game's blocks may.
        EXPECT_EQ(1, m_engine->GetVariables()->GetInt("stepped")) << LogText();
    }
}

// A hook a loaded slot left as the game had named it when the load began keeps the game's rights:
// a game that writes its thumbnails in onSave writes one at every save after a load, and its
// onLoad may name hooks anew. A hook the slot introduced or changed, also to another of the
// game's functions, does only what a save's blocks may, and so does one a slot introduced
// before, loaded again. Each honest row stands above its hostile twins; the refusal names the
// hook that issued the block.
TEST_F(SharedSlotTest, AHookIsTheGamesWhereTheSlotLeftItAsTheGameHadNamedIt)
{
    Write("main.iet",
          "[lua]\n"
          "function thumb(lua) lua:tag({'takess'}); lua:tag({'savess', file = 'thumb'}) end\n"
          "shot = function(lua) thumb(lua) end\n"
          "function rename(lua) lua:setEventHandler({onSave = 'thumb'}) end\n"
          "function name(lua, hooks) lua:setEventHandler(hooks) end\n"
          "[/lua]\n"
          "[stop]\n"
          "[stop]\n");
    typedef std::map<std::string, std::string> Hooks;
    const auto save = [this] { EXPECT_FALSE(m_engine->GetSaveData()->Save("slot2", true)); };
    const auto frame = [this] { Frame(); };
    const auto click = [this] { m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT); };
    const auto loaded = [] {};
    struct Row {
        const char* what;
        // The hooks named when the slot was saved, and those the game had named when it loads it.
        Hooks saved;
        Hooks atLoad;
        std::function<void()> call;
        // The Lua that a refusal names; null: the thumbnail is written.
        const char* refusedFrom;
        // The game had loaded the same slot once before.
        bool loadedBefore = false;
    };
    const Row rows[] = {
        {"onSave kept", {{"onSave", "thumb"}}, {{"onSave", "thumb"}}, save, nullptr},
        {"onSave introduced", {{"onSave", "thumb"}}, {}, save, "onSave thumb"},
        {"onSave changed", {{"onSave", "shot"}}, {{"onSave", "thumb"}}, save, "onSave shot"},
        {"onSave introduced before", {{"onSave", "thumb"}}, {}, save, "onSave thumb", true},
        {"onEnterFrame kept", {{"onEnterFrame", "thumb"}}, {{"onEnterFrame", "thumb"}}, frame, nullptr},
        {"onEnterFrame introduced", {{"onEnterFrame", "thumb"}}, {}, frame, "onEnterFrame thumb"},
        {"onEnterFrame changed", {{"onEnterFrame", "shot"}}, {{"onEnterFrame", "thumb"}}, frame, "onEnterFrame shot"},
        {"onClickWaitIn kept", {{"onClickWaitIn", "thumb"}}, {{"onClickWait", "thumb"}}, click, nullptr},
        {"onClickWaitIn introduced", {{"onClickWaitIn", "thumb"}}, {}, click, "onClickWaitIn thumb"},
        {"onClickWaitIn changed",
         {{"onClickWaitIn", "shot"}},
         {{"onClickWaitIn", "thumb"}},
         click,
         "onClickWaitIn shot"},
        {"onLoad kept", {{"onLoad", "thumb"}}, {{"onLoad", "thumb"}}, loaded, nullptr},
        {"onLoad introduced", {{"onLoad", "thumb"}}, {}, loaded, "onLoad thumb"},
        {"onLoad changed", {{"onLoad", "shot"}}, {{"onLoad", "thumb"}}, loaded, "onLoad shot"},
        // The game's own onLoad names its onSave again, whatever the slot held there.
        {"onSave named by the game's onLoad",
         {{"onLoad", "rename"}, {"onSave", "shot"}},
         {{"onLoad", "rename"}},
         save,
         nullptr},
        {"onSave named by the slot's onLoad", {{"onLoad", "rename"}, {"onSave", "shot"}}, {}, save, "onSave thumb"},
    };
    const std::string thumb = "save/thumb.png";
    for (const auto& row : rows) {
        const auto name = [this](const Hooks& hooks) {
            if (!hooks.empty()) {
                ASSERT_FALSE(m_engine->CallLuaFunction("name", hooks)) << LogText();
            }
        };
        std::filesystem::remove(m_game->PathOf(thumb));
        // The save after the load is a new slot, as a stranger's playthrough may make: the one a row
        // before saved is not this playthrough's to write over.
        std::filesystem::remove(m_game->PathOf("save/slot2"));
        std::filesystem::remove(m_game->PathOf("save/slot2.seal"));
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot()) << row.what;
        Frame(2000);
        name(row.saved);
        ASSERT_FALSE(m_engine->GetSaveData()->Save("slot", true)) << row.what;
        // The game's own first save wrote its thumbnail.
        EXPECT_EQ(row.saved.count("onSave") != 0, Exists(thumb)) << row.what << "\n" << LogText();
        std::filesystem::remove(m_game->PathOf(thumb));

        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(m_engine->Boot()) << row.what;
        Frame();
        if (row.loadedBefore) {
            ASSERT_FALSE(m_engine->GetSaveData()->Load("slot")) << row.what;
        }
        name(row.atLoad);
        std::filesystem::remove(m_game->PathOf(thumb));
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("slot")) << row.what;
        row.call();
        EXPECT_EQ(row.refusedFrom == nullptr, Exists(thumb)) << row.what << "\n" << LogText();
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        if (row.refusedFrom == nullptr) {
            EXPECT_TRUE(refusals.empty()) << row.what << "\n" << LogText();
        } else {
            ASSERT_FALSE(refusals.empty()) << row.what << "\n" << LogText();
            for (const std::string& line : refusals) {
                EXPECT_EQ(std::string("main.iet(-1): [savess] ") + kTagRefused + " [Lua] " + row.refusedFrom, line)
                    << row.what;
            }
        }
    }
}

// A block Lua issued has no line of its own: its refusal is logged at line -1 of the current
// file (a block built from it at line 0) and names the Lua it came from, also once that Lua has
// returned (a queued block, a block a [tag] of it builds). A refused block of the slot itself
// names no Lua, and the slot in place of a script.
TEST_F(SharedSlotTest, ARefusedBlockThatLuaIssuedNamesTheLuaItCameFrom)
{
    Write("main.iet",
          "[lua]\n"
          "game = {}\n"
          "function game.remove(lua) lua:tag({'file', command = 'delete', target = 'victim.txt'}) end\n"
          "function game.later(lua)\n"
          "  lua:enqueueTag({'file', command = 'delete', target = 'victim.txt'})\n"
          "end\n"
          "function game.build(lua) lua:tag({'tag', data = 'file,command,delete,target,victim.txt'}) end\n"
          "filter = {}\n"
          "function filter.print(lua, p) game.remove(lua); return 0 end\n"
          "function game.setup(lua) lua:setTagFilter(filter) end\n"
          "[/lua]\n"
          "[calllua function=game.setup]\n"
          "[stop]\n"
          "[calllua function=$next]\n"
          "[stop]\n");
    const auto queued = [](const CScriptBlock& block) {
        return [block](CVordane& e) { e.GetCaret().m_queue.push_back(block); };
    };
    const struct {
        const char* what;
        std::function<void(CVordane&)> craft;
        std::string line;
    } cases[] = {
        {"a [calllua] of the slot", queued(Block("calllua", {{"function", "game.remove"}})),
         std::string("main.iet(-1): [file] ") + kTagRefused + " [Lua] calllua game.remove"},
        // A loaded game sets its filter up again, here by the slot's own [calllua].
        {"the game's tag filter for a text of the slot",
         [](CVordane& e) {
             e.GetCaret().m_queue.push_back(Block("calllua", {{"function", "game.setup"}}));
             e.GetCaret().m_queue.push_back(Block("print", {{"data", "x"}}));
         },
         std::string("main.iet(-1): [file] ") + kTagRefused + " [Lua] TagFilter print"},
        {"a hook the slot brought that queues the block",
         [](CVordane& e) { e.HookName(CVordane::HOOK_CLICK_WAIT_IN) = "game.later"; },
         std::string("main.iet(-1): [file] ") + kTagRefused + " [Lua] onClickWaitIn game.later"},
        {"a [tag] that Lua issued for the slot", queued(Block("calllua", {{"function", "game.build"}})),
         std::string("main.iet(-1): [file] ") + kTagRefused + " [Lua] calllua game.build"},
        // The game's own [calllua] of the function a slot named: the [tag] its Lua issues runs,
        // and what that builds is refused.
        {"what a [tag] that the game's Lua issued builds",
         [](CVordane& e) { e.GetVariables()->SetText("next", "game.build"); },
         "main.iet(0): [file] [tag]で組み立てたブロックでは実行できないため、無視します。 [Lua] calllua game.build"},
        {"the slot's own block", queued(Block("file", {{"command", "delete"}, {"target", "victim.txt"}})),
         std::string("shared(7): [file] ") + kTagRefused},
    };
    for (const auto& c : cases) {
        Write("victim.txt", "kept");
        ASSERT_FALSE(Share(c.craft)) << c.what;
        RunLoaded();
        m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
        m_engine->SetStatus(CVordane::STATUS_RUN);
        RunFrames(2);
        EXPECT_TRUE(Exists("victim.txt")) << c.what;
        EXPECT_EQ(std::vector<std::string>{c.line}, LogLinesWith("無視します")) << c.what << "\n" << LogText();
    }
}

// A Lua function is judged by what it is: a module made the usual way (package.seeall) reaches
// Lua's own libraries through its metatable, and a slot's hooks and [calllua] name them through
// it in vain. The game's own functions run, by any key, also after a load.
TEST_F(SharedSlotTest, ASlotReachesNoLibraryThroughTheGamesModule)
{
    Write("main.iet",
          "[lua]\n"
          "module('game', package.seeall)\n"
          "function step(lua) lua:tag({'var', name = 'stepped', data = '1'}) end\n"
          "_M['開始'] = step\n"
          "[/lua]\n"
          "[stop]\n"
          "[stop]\n");
    const struct {
        CVordane::HOOK hook;
        const char* name;
        // The hook's log label, and whether the function runs.
        const char* label;
        bool runs;
    } cases[] = {
        {CVordane::HOOK_ENTER_FRAME, "game.os.tmpname", "onEnterFrame", false},
        {CVordane::HOOK_CLICK_WAIT_IN, "game.debug.debug", "onClickWaitIn", false},
        {CVordane::HOOK_ENTER_FRAME, "game.debug.setmetatable", "onEnterFrame", false},
        {CVordane::HOOK_ENTER_FRAME, "game.step", "onEnterFrame", true},
        {CVordane::HOOK_CLICK_WAIT_IN, "game.開始", "onClickWaitIn", true},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(Share([&](CVordane& e) {
            e.HookName(c.hook) = c.name;
            e.GetCaret().m_queue.push_back(Block("calllua", {{"function", c.name}}));
        })) << c.name;
        RunLoaded();
        m_engine->SetStatus(CVordane::STATUS_CLICK_WAIT);
        RunFrames(3);
        EXPECT_EQ(c.runs, m_engine->GetVariables()->GetInt("stepped") == 1) << c.name << "\n" << LogText();
        // The game's Lua is whole: its own function runs after each.
        EXPECT_FALSE(m_engine->CallLuaFunction("game.step", {})) << c.name << "\n" << LogText();
        if (!c.runs) {
            // Refused once as a hook, which is then cleared, and once as the [calllua].
            EXPECT_EQ(
                1u,
                LogLinesWith(std::string("[Lua] ") + c.label + " " + c.name + ": 指定されたfunctionが見つかりません")
                    .size())
                << c.name << "\n"
                << LogText();
            EXPECT_TRUE(m_engine->HookName(c.hook).empty()) << c.name;
            EXPECT_EQ(1u, LogLinesWith("shared(7): [Lua] 指定されたfunctionが見つかりません").size())
                << c.name << "\n"
                << LogText();
        }
    }
}

// A [tag] of a variable that holds the same [tag] rebuilds itself without end: the engine stops
// it at a bound, logs it with its file and line (a slot's block with the slot) and goes on with
// the next block, from the game's own script and from a slot's two queued blocks alike. Honest
// nesting runs.
TEST_F(SharedSlotTest, ABlockThatRebuildsItselfStopsAtABoundAndTheGameGoesOn)
{
    const std::string endless = "tag,data,$t.x";
    const std::string deep = "tag,data,tag\\,data\\,var\\\\\\,name\\\\\\,t.deep\\\\\\,data\\\\\\,1";
    Write("main.iet",
          "[var name=t.x data=\"" + endless +
              "\"]\n[tag data=$t.x]\n[var name=after data=1]\n"
              "[var name=t.y data=\"" +
              deep + "\"]\n[tag data=$t.y]\n[stop]\n[stop]\n");
    ASSERT_FALSE(Boot());
    RunFrames(3);
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("after")) << LogText();
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("t.deep")) << LogText();
    EXPECT_EQ(1u, LogLinesWith(std::string("main.iet(2): [tag] ") + kTooDeep).size()) << LogText();

    Write("main.iet", "[stop]\n[var name=after data=1]\n[stop]\n");
    ASSERT_FALSE(Share([&](CVordane& e) {
        e.GetCaret().m_queue.push_back(Block("var", {{"name", "t.x"}, {"data", endless}}));
        e.GetCaret().m_queue.push_back(Block("tag", {{"data", "$t.x"}}));
    }));
    RunLoaded();
    EXPECT_EQ(1, m_engine->GetVariables()->GetInt("after")) << LogText();
    EXPECT_EQ(1u, LogLinesWith(std::string("shared(7): [tag] ") + kTooDeep).size()) << LogText();
}

// Marks are made only while a stranger's playthrough lasts. The game's own code makes blocks from a
// block [tag] builds in every way the engine does: the built block itself, one its Lua issues or
// queues, the queued handler of an event it sets, a macro's body it calls, and a hook its Lua names.
// In the game's own start and from the player's own slot none of them carries a mark, and each sets
// its global variable; from a stranger's slot each is refused as what [tag] builds is, and says so.
TEST_F(SharedSlotTest, OnlyAStrangersPlaythroughMarksTheBlocksItsCodeMakes)
{
    Write("main.iet",
          "[lua]\n"
          "function issue(lua, p) lua:tag({'var', name = p.name, data = '1'}) end\n"
          "function queue(lua, p) lua:enqueueTag({'var', name = p.name, data = '1'}) end\n"
          "function hooked(lua) lua:tag({'var', name = 'g.hooked', data = '1'}) end\n"
          "function hook(lua) lua:setEventHandler({onEnterFrame = 'hooked'}) end\n"
          "[/lua]\n"
          "[stop]\n"
          "[tag data=\"var,name,g.built,data,1\"]\n"
          "[tag data=\"calllua,function,issue,name,g.issued\"]\n"
          "[tag data=\"calllua,function,queue,name,g.queued\"]\n"
          "[tag data=\"setonautomodein,handler,var,name,g.event,data,1\"]\n"
          "[tag data=\"setg,name,g.macro\"]\n"
          "[tag data=\"calllua,function,hook\"]\n"
          "[stop]\n");
    Write("macro.iet", "*setg\n[var name=$name data=1]\n[return]\n");
    const char* const variables[] = {"g.built", "g.issued", "g.queued", "g.event", "g.macro", "g.hooked"};
    // The marks of every block that reaches [var] for a global variable, with those of its position.
    std::vector<uint8_t> seen;
    const auto probe = [this, &seen] {
        CVordane::TagTable& tags = EngineTestAccess::Tags(*m_engine);
        const CVordane::TagHandler var = tags["var"];
        tags["var"] = [this, &seen, var](CScriptBlock& block, bool replay) {
            if (block.GetParams()["name"].rfind("g.", 0) == 0) {
                seen.push_back(static_cast<uint8_t>(block.GetMarks() | m_engine->GetCaret().m_startedBy));
            }
            var(block, replay);
        };
    };
    // From the first [stop] on: the rows, the event, and a few frames of the hook.
    const auto play = [this] {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame();
        m_engine->SetAutoMode(true, true);
        RunFrames(3);
    };
    struct Play {
        const char* what;
        bool strangers;
        std::function<void()> start;
    };
    const Play plays[] = {
        {"a stranger's slot", true, [this] { ASSERT_FALSE(Share([](CVordane&) {})); }},
        {"the game's own start", false,
         [this] {
             ASSERT_FALSE(Restart());
             Frame(2000);
         }},
        {"the player's own slot", false,
         [this] {
             PlayAsOwner();
             ASSERT_FALSE(Share([](CVordane&) {}));
         }},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(p.what);
        p.start();
        ASSERT_EQ(p.strangers, m_engine->IsStrangersPlaythrough());
        m_log.clear();
        seen.clear();
        probe();
        play();
        for (const char* variable : variables) {
            EXPECT_EQ(p.strangers ? "" : "1", m_engine->GetVariables()->GetText(variable)) << variable << "\n"
                                                                                           << LogText();
            EXPECT_EQ(p.strangers, !LogLinesWith(std::string("name:") + variable).empty()) << variable << "\n"
                                                                                          << LogText();
        }
        // The hook runs at every frame.
        if (p.strangers) {
            EXPECT_TRUE(seen.empty());
        } else {
            EXPECT_GE(seen.size(), std::size(variables));
            EXPECT_EQ(std::vector<uint8_t>(seen.size(), 0), seen);
        }
        const std::vector<std::string> refusals = LogLinesWith("無視します");
        EXPECT_EQ(p.strangers, !refusals.empty()) << LogText();
        EXPECT_EQ(refusals.size(), LogLinesWith("[tag]で組み立てたブロック").size()) << LogText();
    }
}

} // namespace vordane::test
