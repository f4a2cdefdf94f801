#pragma once

// A game whose players share slots: the fixture of the tests of what a shared slot may do.
#include "tests/support/EngineTest.h"
#include "tests/support/SlotBlock.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

// A game whose saves go to a folder of their own inside it ("save", as SAVEPATH=save makes
// them). A player put the shared slot there, and beside it the "notes.txt" that came with it,
// which leaves a mark when it is loaded as a script.
class SharedSlotTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Write("main.iet", "[stop]\n[stop]\n[stop]\n");
        Write("macro.iet", "*greet\n[var name=t.greeted data=1]\n[return]\n");
        Write("sub.iet", Marking("sub") + "[stop]\n");
        Write("save/notes.txt", Marking("notes") + "*notes\n[return]\n");
    }

    // A [lua] block that marks, in the game's Lua state (which outlives every load, and where a
    // stranger's playthrough writes no file), that its script loaded.
    std::string Marking(const std::string& name) const { return "[lua]\n" + LuaMarking(name) + "[/lua]\n"; }
    std::string LuaMarking(const std::string& name) const
    {
        return "ran = ran or {}\nran[ [[" + name + "]] ] = true\n";
    }
    bool Ran(const std::string& name) const
    {
        return m_engine && !m_engine->LuaDoString("assert(ran and ran[ [[" + name + "]] ])");
    }
    void Unmark(const std::string& name) const
    {
        if (m_engine) {
            m_engine->LuaDoString("if ran then ran[ [[" + name + "]] ] = nil end");
        }
    }
    bool Loaded(const std::string& part) const
    {
        for (const auto& script : m_engine->GetScripts()) {
            if (script.first.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The game runs to its first [stop]; craft then changes the engine as the crafted slot holds
    // it, which is saved as "shared" and handed to another player without its seal. A new run of
    // the game loads it, a stranger's slot: Load's result.
    // A patch, when given, then changes the file's bytes.
    bool Share(const std::function<void(CVordane&)>& craft, const std::function<void(std::string&)>& patch = nullptr)
    {
        EXPECT_FALSE(Restart());
        Frame(2000);
        craft(*m_engine);
        EXPECT_FALSE(m_engine->GetSaveData()->Save("shared", true));
        // The slot comes alone from another player: its seal stays behind.
        if (m_fromElsewhere) {
            std::filesystem::remove(m_saveDirectory + "/shared.seal");
        }
        if (patch) {
            const std::string path = m_saveDirectory + "/shared";
            std::ifstream in(path, std::ios::binary);
            std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            patch(file);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
        }
        EXPECT_FALSE(Restart());
        m_log.clear();
        return m_engine->GetSaveData()->Load("shared");
    }
    // A new run of the game, over a software stage when m_withStage is set (the tags that draw or
    // capture the screen do nothing without one). Boot's result.
    bool Restart()
    {
        m_engine.reset();
        if (m_withStage) {
            MakeEngine(true);
        }
        return Boot();
    }
    bool m_withStage = false;
    // From here on the slots Share makes are the player's own: sealed, and loaded by the same player.
    void PlayAsOwner()
    {
        UsePlayerData();
        m_fromElsewhere = false;
    }
    bool m_fromElsewhere = true;

    // The loaded position's queue runs, then an event of the slot comes.
    void RunLoaded()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        Frame(3000);
        m_engine->SetAutoMode(true, false);
    }
};

// A game whose player has global and system data ("g.ending", "g.gallery", "s.textspeed") and a
// slot of their own, "slot2", when a shared slot comes.
class SlotOwnsTest : public SharedSlotTest {
protected:
    void Keep(CVordane& engine)
    {
        CVordaneVariables& variables = *engine.GetVariables();
        variables.SetText("mine", "1");
        ASSERT_FALSE(engine.GetSaveData()->Save("slot2", true));
        variables.Erase("mine");
        variables.SetText("g.ending", "7");
        variables.SetText("g.gallery", "42");
        variables.SetText("s.textspeed", "3");
        engine.GetSaveData()->SaveSystemData(true);
        m_slot2 = Read("save/slot2");
    }
    // Whether the engine holds the player's data, and the save folder the player's files.
    ::testing::AssertionResult Kept()
    {
        CVordaneVariables& variables = *m_engine->GetVariables();
        for (const auto& kept :
             {std::make_pair("g.ending", "7"), std::make_pair("g.gallery", "42"), std::make_pair("s.textspeed", "3")}) {
            if (variables.Find(kept.first) == nullptr || variables.GetText(kept.first) != kept.second) {
                return ::testing::AssertionFailure() << kept.first << " is \"" << variables.GetText(kept.first) << "\"";
            }
        }
        if (Read("save/slot2") != m_slot2) {
            return ::testing::AssertionFailure() << "slot2 was written";
        }
        if (Exists("save/autosave.dat")) {
            return ::testing::AssertionFailure() << "autosave.dat was written";
        }
        return ::testing::AssertionSuccess();
    }

    std::string m_slot2;
};

} // namespace vordane::test
