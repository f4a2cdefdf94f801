#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vordane {
namespace test {

// A temporary folder made on the first call and kept for the fuzz run: readers that take a
// file name get the input as a file there. Left behind when libFuzzer ends the process.
inline const std::string& FuzzDirectory()
{
    static const std::string directory = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vordane-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return directory;
}

// Writes the bytes as the named file of the fuzz folder and returns its path.
inline std::string WriteFuzzFile(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string path = FuzzDirectory() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
    return path;
}

} // namespace test
} // namespace vordane
