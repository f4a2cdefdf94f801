/*
 * Collects written bytes in a list of chunks, then copies them into one flat buffer that serves
 * reads. While writing, m_position counts the bytes written, and the last chunk holds m_used
 * filled bytes and m_free spare ones. GetBuffer and Append close that chunk first, so its size is
 * only its filled part. Reads copy or share bytes from m_buffer at m_position, and a true return
 * means failure.
 */
#include "classes/common/archive/CBinaryStream.h"

#include <algorithm>
#include <cstring>

namespace vordane {

namespace {

const uint32_t kMinimumChunk = 1024;
// A chunk's size has to fit CMemory's signed 32-bit size.
const uint64_t kMaximumChunk = 0x7FFFFFFF;

} // namespace

CBinaryStream::CBinaryStream()
    : m_position(0), m_used(0), m_free(0)
{
}

CBinaryStream::~CBinaryStream() = default;

void CBinaryStream::Write(const void* bytes, uint32_t count, bool separateChunk)
{
    if (count == 0) {
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    // A separate chunk goes in front and adds to the position, but m_used and m_free still
    // describe the last chunk, so later appends continue where they left off.
    if (separateChunk) {
        auto chunk = std::make_shared<CMemory>(source, static_cast<int32_t>(std::min<uint64_t>(count, kMaximumChunk)));
        m_chunks.insert(m_chunks.begin(), chunk);
        m_position += static_cast<uint32_t>(chunk->size);
        return;
    }
    while (count > 0) {
        if (m_free == 0) {
            // Geometric growth keeps writing amortised O(1) without ever moving written bytes.
            uint64_t size = std::max<uint64_t>({ 2ull * m_used, count, kMinimumChunk });
            size = std::min(size, kMaximumChunk);
            m_chunks.push_back(std::make_shared<CMemory>(static_cast<int32_t>(size)));
            m_used = 0;
            m_free = static_cast<uint32_t>(size);
        }
        // A write larger than the room left is split between the current chunk and a new one.
        uint32_t part = std::min(count, m_free);
        std::memcpy(m_chunks.back()->GetData() + m_used, source, part);
        source += part;
        count -= part;
        m_position += part;
        m_used += part;
        m_free -= part;
    }
}

bool CBinaryStream::Read(void* destination, uint32_t count)
{
    if (!m_buffer) {
        return true;
    }
    // Compared as a difference so that position + count cannot wrap.
    if (count > GetRemaining()) {
        return true;
    }
    if (count > 0) {
        std::memcpy(destination, m_buffer->GetData() + m_position, count);
    }
    m_position += count;
    return false;
}

std::shared_ptr<CMemory> CBinaryStream::ReadShared(uint32_t count)
{
    if (!m_buffer || count > GetRemaining()) {
        return nullptr;
    }
    // The window shares m_buffer's array and adds the buffer's own offset, so a window of a window
    // still addresses the right bytes.
    auto window = std::make_shared<CMemory>(m_buffer->data, m_buffer->offset + static_cast<int32_t>(m_position),
                                            static_cast<int32_t>(count));
    m_position += count;
    return window;
}

uint32_t CBinaryStream::GetPosition() const
{
    return m_position;
}

void CBinaryStream::SetPosition(uint32_t position)
{
    m_position = position;
}

uint32_t CBinaryStream::GetRemaining() const
{
    if (!m_buffer || m_buffer->size <= 0) {
        return 0;
    }
    uint32_t size = static_cast<uint32_t>(m_buffer->size);
    return m_position < size ? size - m_position : 0;
}

std::shared_ptr<CMemory> CBinaryStream::GetBuffer()
{
    if (m_chunks.empty()) {
        return nullptr;
    }
    // Closing first trims the last chunk's spare room so it is not copied, and a later write then
    // starts a new chunk instead of refilling this one.
    CloseLastChunk();
    uint64_t total = 0;
    for (const auto& chunk : m_chunks) {
        total += static_cast<uint32_t>(chunk->size);
    }
    // A total above the largest chunk cannot fit one CMemory's signed size, so null is returned.
    if (total == 0 || total > kMaximumChunk) {
        return nullptr;
    }
    auto buffer = std::make_shared<CMemory>(static_cast<int32_t>(total));
    uint8_t* target = buffer->GetData();
    for (const auto& chunk : m_chunks) {
        if (chunk->size > 0) {
            std::memcpy(target, chunk->GetData(), static_cast<size_t>(chunk->size));
            target += chunk->size;
        }
    }
    m_buffer = buffer;
    return buffer;
}

void CBinaryStream::SetBuffer(const std::shared_ptr<CMemory>& buffer)
{
    Clear();
    m_buffer = buffer;
}

void CBinaryStream::Clear()
{
    m_chunks.clear();
    m_buffer.reset();
    m_position = 0;
    m_used = 0;
    m_free = 0;
}

void CBinaryStream::Append(const std::shared_ptr<CBinaryStream>& other, bool atFront)
{
    if (!other || other.get() == this || m_chunks.empty() || other->m_chunks.empty()) {
        return;
    }
    CloseLastChunk();
    other->CloseLastChunk();
    uint32_t moved = 0;
    for (const auto& chunk : other->m_chunks) {
        moved += static_cast<uint32_t>(chunk->size);
    }
    auto where = atFront ? m_chunks.begin() : m_chunks.end();
    m_chunks.insert(where, other->m_chunks.begin(), other->m_chunks.end());
    // The position counts bytes written, so it grows by the moved bytes whichever end they join.
    m_position += moved;
    other->Clear();
}

const std::vector<std::shared_ptr<CMemory>>& CBinaryStream::GetChunks() const
{
    return m_chunks;
}

void CBinaryStream::CloseLastChunk()
{
    if (m_free != 0 && !m_chunks.empty()) {
        m_chunks.back()->size = static_cast<int32_t>(m_used);
    }
    m_free = 0;
}

} // namespace vordane
