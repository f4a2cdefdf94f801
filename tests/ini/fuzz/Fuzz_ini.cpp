#include <cstdint>
#include <string>
#include <vector>

#include "classes/common/ini/CIni.h"

// The text parsed as an ini file in both charsets, every section and key read back in each type.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int charset : {0, 2}) {
        CIni ini;
        ini.SetCharset(charset);
        ini.Parse(text.c_str());
        std::vector<std::string> sections;
        ini.GetSections(sections);
        for (const std::string& section : sections) {
            std::vector<std::string> keys;
            ini.GetKeys(section, keys);
            for (const std::string& key : keys) {
                ini.GetString(section, key);
                ini.GetInt(section, key, -1);
                ini.GetBool(section, key, true);
            }
        }
    }
    return 0;
}
