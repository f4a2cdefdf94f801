#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds pack files byte by byte from the documented layouts, independently of the reader.
namespace vordane {
namespace test {

enum class PackFormat { Pf0, Pf1, Pf2, Pf3 };

struct PackEntry {
    std::string name;
    std::string data;
};

// The 20-byte table a "pf3" index is combined with.
extern const uint8_t kPf3XorTable[20];

// A pack whose first byte will sit at file offset base (0 for a stand-alone pack): magic,
// index, then the entries' data in order. "pf0" offsets count from the base, "pf1"-"pf3"
// offsets are absolute file positions.
std::string BuildPack(PackFormat format, const std::vector<PackEntry>& entries, uint32_t base = 0);

// The plain (not yet combined) index archive of a "pf1"-"pf3" pack whose entries start at
// dataStart: an empty field index, then the map.
std::string BuildIndexArchive(PackFormat format, const std::vector<PackEntry>& entries, uint32_t dataStart);

// An executable image of base bytes beginning "MZ" with the pack appended at base. The base
// is written at offset 28, or, with baseInTrailer, 0 there and the base in 4 trailing bytes.
std::string AppendToExecutable(const std::string& pack, uint32_t base, bool baseInTrailer);

// A Linux program image of base bytes beginning with the ELF magic, the pack appended at base
// and the base in 4 trailing bytes.
std::string AppendToElfImage(const std::string& pack, uint32_t base);

// Any file's bytes with a "pf2" pack appended after them and its start in 4 trailing bytes, as a
// program file carries one.
std::string AppendWithTrailer(const std::string& head, const std::vector<PackEntry>& entries);

// A "pf0" pack with the position of its record i (counted from the pack's start) replaced.
std::string WithPf0Position(std::string pack, uint32_t record, uint32_t position);

std::string Word(uint32_t value);

} // namespace test
} // namespace vordane
