/*
 * Serves the save tests: a fake host that logs each hook call, log line and engine event into
 * vectors, and a fixture that gives every test a fresh save folder and save data. The host writes
 * engine text (field 1), load hook (70), variables (30) and the back-log flag (31); reading takes
 * back 1, 70 and 30. The fixture's raw file helpers build and inspect files byte for byte.
 */
#include "tests/save/SaveDataFixture.h"

#include <algorithm>
#include <filesystem>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/charset/Charset.h"

namespace fs = std::filesystem;

namespace vordane::test {

CFakeHost::CFakeHost() : variables(std::make_shared<CVordaneVariables>()) {}

bool CFakeHost::CallLuaFunction(HOOK, const std::string& name, const std::map<std::string, std::string>& params,
                                std::string& error)
{
    const auto file = params.find("file");
    // Logs "name(file)", with "?" when no file parameter is passed; only the function named by
    // failingFunction fails, with error "boom".
    events.push_back(name + "(" + (file != params.end() ? file->second : std::string("?")) + ")");
    if (name == failingFunction) {
        error = "boom";
        return true;
    }
    return false;
}

void CFakeHost::LogMessage(int32_t level, const std::string& text)
{
    log.push_back(std::to_string(level) + ":" + platform::GameTextToUtf8(text, variables->GetCharsetKind()));
}

void CFakeHost::WriteEngineState(CSerializer& archive, bool)
{
    archive.Write(engineText, 1);
    archive.Write(hooks[HOOK_ON_LOAD], 70);
}

void CFakeHost::WriteEngineStateEnd(CSerializer& archive, bool withBackLog)
{
    archive.Write(*variables, 30);
    archive.Write(withBackLog, 31);
}

bool CFakeHost::ReadEngineState(CSerializer& archive, const BlockList& recorded)
{
    std::string text;
    std::string loadHook;
    auto store = std::make_shared<CVordaneVariables>();
    // Reads into locals and a fresh store, so a damaged or malformed record returns before any
    // host state is touched.
    if (ReadFields(archive, text, loadHook, *store) || CSaveData::HoldsMalformedBlock(recorded)) {
        return true;
    }
    events.push_back("engine");
    variables = store;
    hooks[HOOK_ON_SAVE].clear();
    hooks[HOOK_ON_LOAD] = loadHook;
    engineText = text;
    // When set, loading an engine state also loads the global and system files through that save
    // data.
    if (bootLoads != nullptr) {
        bootLoads->Load("saveg.dat", CSaveData::KIND_GLOBAL);
        bootLoads->Load("system.dat", CSaveData::KIND_SYSTEM);
    }
    return false;
}

bool CFakeHost::CheckEngineState(CSerializer& archive, const BlockList& recorded)
{
    std::string text;
    std::string loadHook;
    CVordaneVariables store;
    // Reads into locals only and records the verdict; no host state changes.
    const bool damaged = ReadFields(archive, text, loadHook, store) || CSaveData::HoldsMalformedBlock(recorded);
    events.push_back(damaged ? "check damaged" : "check");
    return damaged;
}

bool CFakeHost::ReadFields(CSerializer& archive, std::string& text, std::string& loadHook, CVordaneVariables& store)
{
    // Absent fields keep the values of the reset; damaged ones refuse the whole record.
    auto damaged = [&archive](auto& value, int32_t id) {
        return !archive.BeginReadField(id, false) && archive.Read(value, id);
    };
    // The new store takes the current charset kind before its fields are read.
    store.SetCharsetKind(variables->GetCharsetKind());
    return damaged(text, 1) || damaged(loadHook, 70) || damaged(store, 30);
}

bool CFakeHost::MayKeepRecord(RECORD_KIND kind, const CScriptBlock& block)
{
    // Only blocks tagged refusedTag are refused, logged with their kind and their "v" parameter,
    // or nothing when it is absent.
    if (block.GetTagName() != refusedTag) {
        return true;
    }
    const auto value = block.GetParams().find("v");
    events.push_back("refused " + std::to_string(kind) + ":" + (value != block.GetParams().end() ? value->second : ""));
    return false;
}

void CFakeHost::RestoreLoadedState()
{
    events.push_back("restore");
}

void SaveDataTest::SetUp()
{
    m_temp = std::make_unique<TempDir>("save");
    m_root = m_temp->Path();
    m_saveDirectory = m_root + "/save";
    fs::create_directory(m_saveDirectory);
    CDynamicVariables::GetInstance()->SetString("SaveDataPath", m_saveDirectory);
    m_saveData = std::make_unique<CSaveData>(m_host);
}

void SaveDataTest::TearDown()
{
    // Save data goes first, while the settings and folder it was made with still exist.
    m_saveData.reset();
    CDynamicVariables::ReleaseInstance();
    m_temp.reset();
}

std::string SaveDataTest::PathOf(const std::string& name) const
{
    return m_saveDirectory + "/" + name;
}

void SaveDataTest::WriteRaw(const std::string& name, const std::string& bytes) const
{
    WriteFile(PathOf(name), bytes);
}

std::string SaveDataTest::ReadRaw(const std::string& name) const
{
    return ReadFile(PathOf(name));
}

bool SaveDataTest::Exists(const std::string& name) const
{
    return fs::exists(PathOf(name));
}

std::vector<std::string> SaveDataTest::ListSaveDirectory() const
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(m_saveDirectory)) {
        entries.push_back(fs::relative(entry.path(), m_saveDirectory).string());
    }
    // Sorted, so two listings compare equal whatever order the folder is walked in.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string SaveDataTest::MakeFile(char kind, int32_t version, const std::string& archive)
{
    // The version follows "BOW" and the kind byte in low-byte-first order: 1000 (0x3E8) gives E8
    // 03 00 00, so MakeFile('S', 1000, "") is "BOWS" plus those four bytes.
    const uint32_t word = static_cast<uint32_t>(version);
    std::string file = "BOW";
    file += kind;
    for (int shift = 0; shift < 32; shift += 8) {
        file += static_cast<char>((word >> shift) & 0xFF);
    }
    return file + archive;
}

bool SaveDataTest::OpenArchive(const std::string& file, CSerializer& archive)
{
    // Anything shorter than the 8-byte header fails; otherwise the archive sees only the bytes
    // after it.
    if (file.size() < 8) {
        return true;
    }
    auto buffer = std::make_shared<CMemory>(file.data() + 8, static_cast<int32_t>(file.size() - 8));
    return archive.Open(buffer);
}

} // namespace vordane::test
