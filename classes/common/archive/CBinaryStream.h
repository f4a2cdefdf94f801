#pragma once

#include "classes/common/archive/CMemory.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vordane {

// A growable byte stream written in appended chunks (bytes once written never move), flattened
// into one CMemory when finished and read back from one flat buffer with a cursor. Chunks can
// be moved between streams, which is how the archive splices its index and nested records.
class CBinaryStream {
public:
    CBinaryStream();
    virtual ~CBinaryStream();

    CBinaryStream(const CBinaryStream&) = delete;
    CBinaryStream& operator=(const CBinaryStream&) = delete;

    // Appends count bytes. With separateChunk the bytes become a chunk of their own in front
    // of all chunks (the last chunk's fill state is untouched).
    void Write(const void* bytes, uint32_t count, bool separateChunk = false);

    // Copies count bytes from the read buffer at the position and advances it; copies nothing
    // and keeps the position when there is no read buffer or fewer than count bytes remain.
    // True on failure.
    bool Read(void* destination, uint32_t count);
    // The next count bytes of the read buffer as a window onto its array (shared, nothing
    // copied), advancing the position; null, the position kept, when fewer remain.
    std::shared_ptr<CMemory> ReadShared(uint32_t count);

    uint32_t GetPosition() const;
    // No range test here: the next read tests.
    void SetPosition(uint32_t position);
    // Bytes between the position and the end of the read buffer (0 without a read buffer).
    uint32_t GetRemaining() const;

    // Everything written, in one piece, which also becomes the read buffer (the chunks stay);
    // null when nothing was written.
    std::shared_ptr<CMemory> GetBuffer();
    // Clears the stream and reads from the given buffer (shared, not copied) at position 0.
    void SetBuffer(const std::shared_ptr<CMemory>& buffer);
    void Clear();

    // Moves the other stream's chunks in front of or behind this stream's own; the other
    // stream is left empty. Nothing happens when either stream has no chunk.
    void Append(const std::shared_ptr<CBinaryStream>& other, bool atFront);

    const std::vector<std::shared_ptr<CMemory>>& GetChunks() const;

private:
    // Trims the last chunk to its used part so that the next write starts a new chunk.
    void CloseLastChunk();

    std::vector<std::shared_ptr<CMemory>> m_chunks;
    std::shared_ptr<CMemory> m_buffer;
    uint32_t m_position;
    uint32_t m_used;
    uint32_t m_free;
};

} // namespace vordane
