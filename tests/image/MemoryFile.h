#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "classes/common/file/CFile.h"

namespace vordane::test {

// An open file over bytes in memory, moving like a stdio stream: seeking past the end is
// allowed and reads there return nothing.
class CMemoryFile : public CFile {
public:
    explicit CMemoryFile(std::vector<uint8_t> bytes, std::string name = "memory")
        : m_bytes(std::move(bytes)), m_name(std::move(name))
    {
    }

    // Puts other bytes under the file, at position 0.
    void Assign(std::vector<uint8_t> bytes, std::string name)
    {
        m_bytes = std::move(bytes);
        m_name = std::move(name);
        m_position = 0;
    }

    // Already open; naming another file is not supported here.
    bool Open(const char*) override { return true; }
    uint32_t Read(void* buffer, uint32_t size) override
    {
        if (!buffer || m_position >= m_bytes.size())
            return 0;
        const size_t count = std::min<size_t>(size, m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return uint32_t(count);
    }
    int32_t Seek(int32_t offset, int32_t origin) override
    {
        int64_t base = 0;
        if (origin == 1)
            base = int64_t(m_position);
        else if (origin == 2)
            base = int64_t(m_bytes.size());
        else if (origin != 0)
            return -1;
        if (base + offset < 0)
            return -1;
        m_position = size_t(base + offset);
        return 0;
    }
    int32_t Tell() override { return int32_t(m_position); }
    int32_t GetSize() override { return int32_t(m_bytes.size()); }
    int32_t Close() override { return 0; }
    std::string GetName() const override { return m_name; }

private:
    std::vector<uint8_t> m_bytes;
    std::string m_name;
    size_t m_position = 0;
};

} // namespace vordane::test
