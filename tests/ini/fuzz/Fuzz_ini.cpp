#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/ini/CIni.h"
#include "classes/common/ini/SystemIni.h"
#include "classes/common/settings/CDynamicVariables.h"

// The text parsed as an ini file, every section and key read back in each type, then applied
// as the "WINDOWS" section of "system.ini" is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto ini = std::make_shared<CIni>();
    ini->Parse(text.c_str());
    std::vector<std::string> sections;
    ini->GetSections(sections);
    for (const std::string& section : sections) {
        std::vector<std::string> keys;
        ini->GetKeys(section, keys);
        for (const std::string& key : keys) {
            ini->GetString(section, key);
            ini->GetInt(section, key, -1);
            ini->GetBool(section, key, true);
        }
    }
    CDynamicVariables* settings = CDynamicVariables::GetInstance();
    ApplyIniSection(settings, ini, "WINDOWS");
    CDynamicVariables::ReleaseInstance();
    return 0;
}
