/*
 * Builds pack images for tests. BuildPack lays out the magic, the index and the entries' data
 * concatenated in order, using BuildIndexArchive for the pf1 to pf3 index. The Append helpers put
 * a pack behind an executable-like head and record its base. Every word is 4 bytes, little-endian.
 */
#include "tests/support/PackWriter.h"

#include <stdexcept>

namespace vordane {
namespace test {

const uint8_t kPf3XorTable[20] = {
    0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0xF0, 0x38, 0xA4, 0x0D,
    0x7E, 0xB2, 0x49, 0xE5, 0x16, 0x83, 0xDC, 0x27, 0x6F, 0xBA,
};

// Least significant byte first: 0x01020304 becomes the bytes 04 03 02 01.
std::string Word(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

namespace {

std::string LengthPrefixed(const std::string& text)
{
    return Word(static_cast<uint32_t>(text.size())) + text;
}

} // namespace

std::string BuildIndexArchive(PackFormat format, const std::vector<PackEntry>& entries, uint32_t dataStart)
{
    // The leading zero word is the empty field index, followed by the entry count.
    std::string archive = Word(0) + Word(static_cast<uint32_t>(entries.size()));
    // Offsets run on from dataStart in entry order, each one advanced by the size of the entry
    // before it.
    uint32_t offset = dataStart;
    for (const PackEntry& entry : entries) {
        archive += LengthPrefixed(entry.name);
        const uint32_t size = static_cast<uint32_t>(entry.data.size());
        if (format == PackFormat::Pf1) {
            archive += Word(offset) + Word(size);
        } else {
            // The stored path is whatever the packer saw; readers ignore it.
            const std::string record = Word(0) + LengthPrefixed("C:\\build\\packer.pfs") + Word(offset) + Word(size);
            // A pf2 or pf3 record is itself length-prefixed, wrapping a zero word, the path, the
            // offset and the size.
            archive += LengthPrefixed(record);
        }
        offset += size;
    }
    return archive;
}

std::string BuildPack(PackFormat format, const std::vector<PackEntry>& entries, uint32_t base)
{
    std::string data;
    for (const PackEntry& entry : entries) {
        data += entry.data;
    }
    if (format == PackFormat::Pf0) {
        std::string pack = "pf0" + Word(static_cast<uint32_t>(entries.size()));
        // The header is 3 magic bytes plus a count word, and each record is 260 name bytes plus
        // offset and size words. Two entries therefore put the data at 7 + 536 = 543 from the
        // pack's start.
        uint32_t offset = 7 + 268 * static_cast<uint32_t>(entries.size());
        for (const PackEntry& entry : entries) {
            if (entry.name.size() > 260) {
                throw std::invalid_argument("pf0 names hold at most 260 bytes");
            }
            std::string name = entry.name;
            name.resize(260, '\0');
            pack += name + Word(offset) + Word(static_cast<uint32_t>(entry.data.size()));
            offset += static_cast<uint32_t>(entry.data.size());
        }
        return pack + data;
    }
    // The index length does not depend on the offsets, so measure it first.
    const uint32_t indexLength = static_cast<uint32_t>(BuildIndexArchive(format, entries, 0).size());
    // The data follows the magic (3 bytes), the length word (4 bytes) and the index, so it starts
    // at base + 7 + indexLength.
    std::string index = BuildIndexArchive(format, entries, base + 7 + indexLength);
    if (format == PackFormat::Pf3) {
        for (size_t i = 0; i < index.size(); ++i) {
            // Byte i of the index is combined with table byte i mod 20, while the length word
            // before it stays plain.
            index[i] = static_cast<char>(static_cast<uint8_t>(index[i]) ^ kPf3XorTable[i % 20]);
        }
    }
    const char* magic = format == PackFormat::Pf1 ? "pf1" : format == PackFormat::Pf2 ? "pf2" : "pf3";
    return std::string(magic) + Word(indexLength) + index + data;
}

std::string AppendToExecutable(const std::string& pack, uint32_t base, bool baseInTrailer)
{
    if (base < 32) {
        throw std::invalid_argument("the executable header needs 32 bytes");
    }
    // Filler bytes carry the header fields the tests rely on: "MZ" at 0 and the base word at 28.
    std::string image(base, '\x90');
    image[0] = 'M';
    image[1] = 'Z';
    image.replace(28, 4, Word(baseInTrailer ? 0 : base));
    image += pack;
    if (baseInTrailer) {
        image += Word(base);
    }
    return image;
}

std::string AppendToElfImage(const std::string& pack, uint32_t base)
{
    if (base < 16) {
        throw std::invalid_argument("the image header needs 16 bytes");
    }
    std::string image(base, '\0');
    image.replace(0, 4, "\x7F" "ELF");
    image[4] = 2;  // 64-bit
    image[5] = 1;  // little-endian
    // Offset 28 of an ELF header is no pack base; here it holds a value that would mislead.
    image.replace(28, 4, Word(5));
    return image + pack + Word(base);
}

std::string AppendWithTrailer(const std::string& head, const std::vector<PackEntry>& entries)
{
    // The pack starts right after head, so its absolute pf2 offsets are computed from head's size.
    const uint32_t base = static_cast<uint32_t>(head.size());
    return head + BuildPack(PackFormat::Pf2, entries, base) + Word(base);
}

std::string WithPf0Position(std::string pack, uint32_t record, uint32_t position)
{
    // Record i's offset word sits after the 7-byte header, i earlier 268-byte records and the
    // 260-byte name. Record 1 gives 7 + 268 + 260 = 535.
    const size_t at = 7 + 268 * static_cast<size_t>(record) + 260;
    if (pack.compare(0, 3, "pf0") != 0 || at + 4 > pack.size()) {
        throw std::invalid_argument("no such pf0 record");
    }
    return pack.replace(at, 4, Word(position));
}

} // namespace test
} // namespace vordane
