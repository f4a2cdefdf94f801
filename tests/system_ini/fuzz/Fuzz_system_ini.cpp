#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/ini/CIni.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "projects/vordane/main/SystemIni.h"

// The text parsed in both charsets and applied as the "WINDOWS" section of "system.ini" is.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const int charset : {0, 2}) {
        auto ini = std::make_shared<CIni>();
        ini->SetCharset(charset);
        ini->Parse(text.c_str());
        ApplyIniSection(CDynamicVariables::GetInstance(), ini, "WINDOWS");
        CDynamicVariables::ReleaseInstance();
    }
    return 0;
}
