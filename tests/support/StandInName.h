#pragma once

// A save file never holds a parameter name that is no name: the block's writer leaves such a
// parameter out. A test that needs such a file, as a hostile one would be, saves the block with
// a stand-in parameter of the same written length and then puts the name in its place.
#include <algorithm>
#include <cstdint>
#include <string>

namespace vordane::test {

struct StandInParameter {
    std::string name;
    std::string value;
};

// The stand-in for name=value: a run of "@" (a name) as long as the name and some more, the
// value as much shorter. The value must be at least 8 bytes long.
inline StandInParameter StandInFor(const std::string& name, const std::string& value)
{
    const std::size_t more = name.size() < 8 ? 8 - name.size() : 1;
    return {std::string(name.size() + more, '@'), value.substr(std::min(more, value.size()))};
}

// The archive's form of a name and value: each text after its length, 4 bytes little-endian.
inline std::string ArchivedPair(const std::string& name, const std::string& value)
{
    std::string bytes;
    for (const std::string* text : {&name, &value}) {
        const uint32_t size = static_cast<uint32_t>(text->size());
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((size >> shift) & 0xFF);
        }
        bytes += *text;
    }
    return bytes;
}

// Puts name=value wherever the file holds its stand-in. The count of places.
inline int PutParameter(std::string& file, const std::string& name, const std::string& value)
{
    const StandInParameter standIn = StandInFor(name, value);
    const std::string from = ArchivedPair(standIn.name, standIn.value);
    const std::string to = ArchivedPair(name, value);
    int count = 0;
    for (std::size_t at = file.find(from); at != std::string::npos; at = file.find(from, at + to.size())) {
        file.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

} // namespace vordane::test
