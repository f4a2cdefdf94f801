// Opening and reading many small entries of one pack, the engine's common case for assets.
#include "classes/common/pack/CPackFile.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/crypto/KeyedMac.h"
#include "platform/os/GuestFiles.h"
#include "platform/os/Path.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "tests/support/PackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vordane::CPackFile;
using vordane::CVordanePackFile;

namespace {

const int kEntryCount = 10000;
const size_t kEntrySize = 64;

std::string EntryName(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "data\\e%05d.bin", i);
    return name;
}

// A game directory holding one "pf2" root pack of small entries, removed at exit.
struct GameDirectory {
    GameDirectory()
    {
        std::random_device random;
        dir = fs::temp_directory_path() / ("vordane-bench-pack-" + std::to_string(random()));
        fs::create_directories(dir);
        std::vector<vordane::test::PackEntry> entries;
        for (int i = 0; i < kEntryCount; ++i) {
            entries.push_back({EntryName(i), std::string(kEntrySize, static_cast<char>('a' + i % 26))});
        }
        std::ofstream((dir / "root.pfs").string(), std::ios::binary)
            << vordane::test::BuildPack(vordane::test::PackFormat::Pf2, entries);
        for (int i = 0; i < kEntryCount; ++i) {
            names.push_back(EntryName(i));
        }
        vordane::platform::SetBaseDirectory(dir.string());
        CPackFile::SetRootPackPath((dir / "root.pfs").string());
    }
    ~GameDirectory()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    fs::path dir;
    std::vector<std::string> names;
};

GameDirectory& Game()
{
    static GameDirectory game;
    return game;
}

// Opens and reads all 10,000 entries once per iteration; the index is already mounted. With the
// argument 1 the program's teller of what a guest made is in force, as it is in every run, and asked
// at every open of the pack that holds the entry; with 0 none is. With 2 it is, the player has a key,
// and a forged guest's seal stands beside the pack, as a shared folder may bring one: the teller
// reads the seal and the key and looks at the pack's first bytes at every open.
void BM_OpenAndReadAllEntries(benchmark::State& state)
{
    // Whatever the run ends with, the next one finds the game as it was.
    struct Forged {
        ~Forged()
        {
            std::error_code ignored;
            fs::remove(Game().dir / "root.pfs.seal", ignored);
            vordane::CDynamicVariables::GetInstance()->SetString("PlayerDataPath", "");
        }
    } forged;
    const fs::path seal = Game().dir / "root.pfs.seal";
    vordane::CDynamicVariables* settings = vordane::CDynamicVariables::GetInstance();
    if (state.range(0) == 2) {
        const std::string player = (Game().dir / "player").string();
        vordane::platform::MacKey key{};
        if (vordane::platform::LoadOrMakeKey(player, "slot-seal-v1.key", key) == vordane::platform::KEY_FAILED) {
            state.SkipWithError("no key could be made");
            return;
        }
        settings->SetString("PlayerDataPath", player);
        std::ofstream(seal.string(), std::ios::binary) << "VSG1" << std::string(32, '\0');
    }
    if (state.range(0) != 0) {
        vordane::CGuestPlay::PassOverGuestFiles();
    } else {
        vordane::platform::SetGuestFiles(nullptr);
    }
    const std::vector<std::string>& names = Game().names;
    char buffer[kEntrySize];
    {
        CVordanePackFile warm;
        warm.Open(names[0].c_str());
    }
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& name : names) {
            CVordanePackFile file;
            if (file.Open(name.c_str())) {
                state.SkipWithError("an entry did not open");
                return;
            }
            total += file.Read(buffer, sizeof(buffer));
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(names.size() * kEntrySize));
}
BENCHMARK(BM_OpenAndReadAllEntries)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first open after start or ClearCache: reads the index and probes the 1000 volume names.
void BM_MountRootPack(benchmark::State& state)
{
    const std::string& first = Game().names[0];
    for (auto _ : state) {
        CPackFile::ClearCache();
        CVordanePackFile file;
        benchmark::DoNotOptimize(file.Open(first.c_str()));
    }
}
BENCHMARK(BM_MountRootPack)->Unit(benchmark::kMillisecond);

} // namespace
