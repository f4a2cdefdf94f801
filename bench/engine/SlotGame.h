#pragma once

// What the slot benchmarks share: a game in a temporary folder of its own whose saves go to its
// "save" folder, and slot files written field by field, each block as small as a record can be.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"
#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane::bench {

// The field ids of a slot, a position and a block that such slots use.
constexpr int32_t kSlotCaret = 3;
constexpr int32_t kSlotMacroFiles = 36;
constexpr int32_t kCaretFile = 3;
constexpr int32_t kCaretQueue = 6;
constexpr int32_t kBlockTagName = 3;
constexpr int32_t kBlockParams = 4;

// A block with its tag name and parameters only: no line, no file.
class CSmallBlock : public ISerializable {
public:
    CSmallBlock(std::string tag, std::map<std::string, std::string> params)
        : m_tag(std::move(tag)),
          m_params(std::move(params))
    {
    }
    void Save(CSerializer* archive) override
    {
        archive->WriteString(m_tag, kBlockTagName);
        if (!m_params.empty()) {
            archive->Write(m_params, kBlockParams);
        }
    }
    void Load(CSerializer*) override {}
    const std::string& GetTag() const { return m_tag; }
    const std::map<std::string, std::string>& GetParams() const { return m_params; }

private:
    std::string m_tag;
    std::map<std::string, std::string> m_params;
};

// A position at the first block of "main.iet" with the queue.
class CQueuedPosition : public ISerializable {
public:
    explicit CQueuedPosition(std::vector<CSmallBlock> queue) : m_queue(std::move(queue)) {}
    void Save(CSerializer* archive) override
    {
        archive->WriteString("main.iet", kCaretFile);
        archive->Write(m_queue, kCaretQueue);
    }
    void Load(CSerializer*) override {}

private:
    std::vector<CSmallBlock> m_queue;
};

// The bytes of a slot file whose fields the archive holds.
inline std::string SlotFileBytes(CSerializer& archive)
{
    const std::shared_ptr<CMemory> body = archive.GetBuffer();
    const std::string header = {'B', 'O', 'W', static_cast<char>(CSaveData::KIND_SLOT), '\xE8', '\x03', 0, 0};
    return header + std::string(reinterpret_cast<const char*>(body->GetData()), static_cast<std::size_t>(body->size));
}

// The bytes of a slot file whose position holds nothing but the queue.
inline std::string QueuedSlotBytes(std::vector<CSmallBlock> queue)
{
    CSerializer archive;
    archive.Write(CQueuedPosition(std::move(queue)), kSlotCaret);
    return SlotFileBytes(archive);
}

// A game in a new temporary folder, removed with it; Boot starts the engine over it with the log
// off.
class CBenchGame {
public:
    explicit CBenchGame(const std::string& name)
    {
        std::string pattern = "/tmp/vordane-bench-" + name + "-XXXXXX";
        m_directory = mkdtemp(&pattern[0]);
        std::filesystem::create_directory(m_directory + "/save");
    }
    ~CBenchGame()
    {
        m_engine.reset();
        CDynamicVariables::ReleaseInstance();
        platform::SetBaseDirectory(std::string());
        std::filesystem::remove_all(m_directory);
    }
    CBenchGame(const CBenchGame&) = delete;
    CBenchGame& operator=(const CBenchGame&) = delete;

    void Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_directory + "/" + name, std::ios::binary) << bytes;
    }

    void Boot()
    {
        platform::SetBaseDirectory(m_directory);
        CPackFile::ClearCache();
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetString("SaveDataPath", m_directory + "/save");
        m_engine = std::make_unique<CVordane>(nullptr, nullptr);
        m_engine->Boot();
    }

    // Frames 16 ms apart from now on while the game runs, counted in frames. TRUE when the game
    // then does not stand at its script's next block with its queue run.
    bool RunToTheScript(uint32_t& now, int64_t& frames)
    {
        while (m_engine->GetStatus() == CVordane::STATUS_RUN) {
            m_engine->Update(now);
            now += 16;
            ++frames;
        }
        return m_engine->GetStatus() != CVordane::STATUS_STOP || !m_engine->GetCaret().m_queue.empty();
    }

    std::string m_directory;
    std::unique_ptr<CVordane> m_engine;
};

} // namespace vordane::bench
