#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {
namespace bench {

// The field ids of a slot, a position and a block that a slot of queued blocks uses.
constexpr int32_t kSlotCaret = 3;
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

// The bytes of a slot file whose position holds nothing but the queue.
inline std::string QueuedSlotBytes(std::vector<CSmallBlock> queue)
{
    CSerializer archive;
    archive.Write(CQueuedPosition(std::move(queue)), kSlotCaret);
    const std::shared_ptr<CMemory> body = archive.GetBuffer();
    const std::string header = {'B', 'O', 'W', static_cast<char>(CSaveData::KIND_SLOT), '\xE8', '\x03', 0, 0};
    return header + std::string(reinterpret_cast<const char*>(body->GetData()), static_cast<std::size_t>(body->size));
}

} // namespace bench
} // namespace vordane
