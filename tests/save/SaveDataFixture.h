#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/script/CVordaneVariables.h"
#include "projects/vordane/save/CSaveData.h"
#include "projects/vordane/save/ISaveDataHost.h"
#include "tests/support/TempDir.h"

namespace vordane::test {

// Stands in for the engine. Its slot fields are a text (1), the onLoad hook name (70) and the
// slot's variables (30); reading them back reads everything first and then resets, as the
// engine must. Hook calls, engine reads and restores are noted in `events` in their order.
class CFakeHost : public ISaveDataHost {
public:
    CFakeHost();

    CVordaneVariables& GetVariables() override { return *variables; }
    ReadMap& GetAlreadyRead() override { return alreadyRead; }
    std::string& GetHookName(HOOK hook) override { return hooks[hook]; }
    bool CallLuaFunction(HOOK hook, const std::string& name, const std::map<std::string, std::string>& params,
                         std::string& error) override;
    void LogMessage(int32_t level, const std::string& text) override;
    void WriteEngineState(CSerializer& archive, bool withBackLog) override;
    void WriteEngineStateEnd(CSerializer& archive, bool withBackLog) override;
    // Both refuse the record as the engine does when a block of the save data's records is
    // malformed (the fake's own fields hold none).
    bool ReadEngineState(CSerializer& archive, const BlockList& recorded) override;
    bool CheckEngineState(CSerializer& archive, const BlockList& recorded) override;
    // Refuses the blocks of the tag refusedTag, noting each in events as "refused <kind>:<v>",
    // with the block's parameter v.
    bool MayKeepRecord(RECORD_KIND kind, const CScriptBlock& block) override;
    void RestoreLoadedState() override;
    // The fake's fields of a slot record. TRUE when one is damaged.
    bool ReadFields(CSerializer& archive, std::string& text, std::string& loadHook, CVordaneVariables& store);

    std::shared_ptr<CVordaneVariables> variables;
    ReadMap alreadyRead;
    std::string hooks[2];
    std::string engineText;
    // A Lua function of this name fails with the error "boom".
    std::string failingFunction;
    std::vector<std::string> events;
    std::string refusedTag = "refused";
    // When set, the reset of ReadEngineState reads the global and system data, as a boot does.
    CSaveData* bootLoads = nullptr;
    // Lines as "level:text", converted to UTF-8.
    std::vector<std::string> log;
};

// A fresh save directory set as "SaveDataPath", a fake engine and its save data.
class SaveDataTest : public ::testing::Test {
public:
    // A save file: "BOW", the kind, the version and an archive's bytes.
    static std::string MakeFile(char kind, int32_t version, const std::string& archive);
    // The finished bytes of an archive filled by fill.
    template<class Fill>
    static std::string ArchiveBytes(Fill fill);
    // The archive of a save file, opened over the bytes after its header.
    static bool OpenArchive(const std::string& file, CSerializer& archive);

protected:
    void SetUp() override;
    void TearDown() override;

    std::string PathOf(const std::string& name) const;
    void WriteRaw(const std::string& name, const std::string& bytes) const;
    std::string ReadRaw(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Every entry below the save directory, as paths relative to it.
    std::vector<std::string> ListSaveDirectory() const;

    std::unique_ptr<TempDir> m_temp;
    std::string m_root;
    std::string m_saveDirectory;
    CFakeHost m_host;
    std::unique_ptr<CSaveData> m_saveData;
};

template<class Fill>
std::string SaveDataTest::ArchiveBytes(Fill fill)
{
    CSerializer archive;
    fill(archive);
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    if (!buffer || buffer->size <= 0) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
}

} // namespace vordane::test
