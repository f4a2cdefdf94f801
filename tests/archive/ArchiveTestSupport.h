/*
 * Shared fixtures for the archive tests. Helpers turn CMemory into byte vectors and back, and
 * build raw little-endian words and length-prefixed strings by hand. Three ISerializable records
 * exercise numbered fields, unnumbered fields read by order alone, and vectors of records nested
 * to any depth.
 */
#pragma once

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/archive/ISerializable.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace archive_test {

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const std::shared_ptr<CMemory>& memory)
{
    // A null memory gives an empty vector, so a test can compare a missing buffer with expected
    // bytes directly.
    if (!memory) {
        return Bytes();
    }
    return Bytes(memory->GetData(), memory->GetData() + memory->size);
}

inline std::shared_ptr<CMemory> ToMemory(const Bytes& bytes)
{
    return std::make_shared<CMemory>(bytes.data(), static_cast<int32_t>(bytes.size()));
}

inline void AppendWord(Bytes& bytes, uint32_t value)
{
    // Lowest byte first: 0x01020304 appends 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

inline void AppendString(Bytes& bytes, const std::string& text)
{
    // A four-byte length, then the characters with no terminator: "ab" becomes 02 00 00 00 61 62.
    AppendWord(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// A record with named fields of its own.
struct CPointRecord : ISerializable {
    int32_t x = 0;
    int32_t y = 0;
    std::string name;

    CPointRecord() = default;
    CPointRecord(int32_t x, int32_t y, std::string name) : x(x), y(y), name(std::move(name)) {}

    void Save(CSerializer* archive) override
    {
        // Save and Load use the same field numbers, 1 to 3, for the same members.
        archive->Write(x, 1);
        archive->Write(y, 2);
        archive->WriteString(name, 3);
    }
    void Load(CSerializer* archive) override
    {
        archive->Read(x, 1);
        archive->Read(y, 2);
        archive->ReadString(name, 3);
    }
    bool operator==(const CPointRecord& other) const
    {
        return x == other.x && y == other.y && name == other.name;
    }
};

// A record of anonymous fields, laid out as a pack entry's header is.
struct CEntryRecord : ISerializable {
    std::string path;
    uint32_t offset = 0;
    uint32_t size = 0;

    void Save(CSerializer* archive) override
    {
        // No field numbers here, so Load must read the members in exactly the order Save wrote
        // them.
        archive->WriteString(path);
        archive->Write(offset);
        archive->Write(size);
    }
    void Load(CSerializer* archive) override
    {
        archive->ReadString(path);
        archive->Read(offset);
        archive->Read(size);
    }
};

// Records inside records, to any depth.
struct CTreeRecord : ISerializable {
    int32_t value = 0;
    std::vector<CTreeRecord> children;

    void Save(CSerializer* archive) override
    {
        archive->Write(value, 1);
        // The children go out as one vector field, and each child saves its own value and children
        // in turn, so the depth is set only by the data.
        archive->Write(children, 2);
    }
    void Load(CSerializer* archive) override
    {
        archive->Read(value, 1);
        archive->Read(children, 2);
    }
    bool operator==(const CTreeRecord& other) const
    {
        return value == other.value && children == other.children;
    }
};

} // namespace archive_test
} // namespace vordane
