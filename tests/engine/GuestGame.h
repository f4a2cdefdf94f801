#pragma once

// A game played from a stranger's slot and in the player's own play, for the tests of what a guest
// may do: a slot another player's engine saved, loaded by a new run, beside the player's own play of
// the same labels. The parameter: whether the saves go to the game folder itself (no SAVEPATH) or to
// a folder of their own.
#include "tests/support/EngineTest.h"
#include "tests/support/SlotBlock.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::test {

class GuestGameTest : public EngineTest, public ::testing::WithParamInterface<bool> {
protected:
    typedef std::map<std::string, std::string> Vars;
    typedef std::map<std::string, std::string> Files;

    void SetUp() override
    {
        EngineTest::SetUp();
        UsePlayerData();
        if (DefaultLayout()) {
            m_saveDirectory = m_directory;
            CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_directory);
        }
    }

    bool DefaultLayout() const { return GetParam(); }
    // A file of the save folder, as the game folder names it.
    std::string Saved(const std::string& leaf) const { return DefaultLayout() ? leaf : "save/" + leaf; }
    std::string Var(const std::string& name) const { return m_engine->GetVariables()->GetText(name); }

    // A new run of the game, over a software stage, at its first [stop].
    virtual void Start()
    {
        m_engine.reset();
        MakeEngine(true);
        ASSERT_FALSE(Boot());
        Frame(m_now + 16);
    }
    // What the game shows before a label is reached, in a stranger's slot and in the player's own play.
    virtual void Dress() {}

    // A slot another player's engine saved at the game's first [stop], its queue jumping to the label
    // with the variables set. It comes alone, without its seal; a new run loads it and goes on.
    void PlayStrangers(const std::string& label, const Vars& vars)
    {
        Start();
        for (const auto& var : vars) {
            m_engine->GetVariables()->SetText(var.first, var.second);
        }
        Dress();
        m_engine->GetCaret().m_queue.push_back(Block("jump", {{"label", label}}));
        ASSERT_FALSE(m_engine->GetSaveData()->Save("shared.dat", true));
        std::filesystem::remove(m_game->PathOf(Saved("shared.dat.seal")));
        Start();
        m_before = Snapshot();
        m_log.clear();
        ASSERT_FALSE(m_engine->GetSaveData()->Load("shared.dat"));
        ASSERT_TRUE(m_engine->IsStrangersPlaythrough());
        ASSERT_EQ(1u, LogLinesWith("このスロットは他所から来たものとして、制限付きで遊びます").size()) << LogText();
        Run();
    }

    // The player's own play reaches the label with the variables set.
    void PlayOwn(const std::string& label, const Vars& vars)
    {
        Start();
        for (const auto& var : vars) {
            m_engine->GetVariables()->SetText(var.first, var.second);
        }
        Dress();
        m_log.clear();
        Tag("jump", {{"label", label}});
        Run();
        ASSERT_FALSE(m_engine->IsStrangersPlaythrough());
    }

    // Runs on until the next [stop], waiting for a request a server answers on its own thread: the
    // game's clock stands still meanwhile, so that however slowly the machine answers, no time-out of
    // the game's comes first.
    void Run()
    {
        m_engine->SetStatus(CVordane::STATUS_RUN);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A few frames more once the request has ended, for its handler to run.
        for (int after = 0; after < 4; ++after) {
            if (m_engine->GetStatus() == CVordane::STATUS_HTTP) {
                after = 0;
            }
            Frame(m_engine->GetStatus() == CVordane::STATUS_HTTP ? m_now : m_now + 16);
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the request never ended";
                return;
            }
            if (m_engine->GetStatus() == CVordane::STATUS_HTTP) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    // Every file of the game folder with its bytes.
    Files Snapshot() const
    {
        Files files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_directory)) {
            if (entry.is_symlink()) {
                files[entry.path().string()] = "-> " + std::filesystem::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                files[entry.path().string()] =
                    std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        }
        return files;
    }

    // The game folder as the stranger's slot found it.
    Files m_before;
};

} // namespace vordane::test
