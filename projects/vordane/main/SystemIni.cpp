#include "projects/vordane/main/SystemIni.h"

#include <vector>

#include "classes/common/ini/CIni.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "classes/common/text/MultiByte.h"

namespace vordane {

namespace {

enum class KeyType { Int, Bool, String };

struct IniKey {
    const char* key;
    const char* name;
    KeyType type;
};

// In the order the keys are applied.
const IniKey kKeys[] = {
    {"WIDTH", "ini.Width", KeyType::Int},
    {"HEIGHT", "ini.Height", KeyType::Int},
    {"SIDECUT", "ini.SideCut", KeyType::Bool},
    {"SIDE_PICTURE", "ini.SidePicture", KeyType::String},
    {"SURFACE_CACHE_SIZE", "ini.SurfaceCacheSize", KeyType::Int},
    {"FONT_CACHE_SIZE", "ini.FontCacheSize", KeyType::Int},
    {"BOOT", "ini.Boot", KeyType::String},
    {"CHARSET", "ini.Charset", KeyType::String},
    {"DEBUG_MODE", "ini.DebugMode", KeyType::Int},
    {"DEBUG_LEVEL", "ini.DebugLevel", KeyType::Int},
    {"DEBUG_SERVER", "ini.DebugServer", KeyType::Int},
    {"SCREEN_SAVER", "ini.ScreenSaver", KeyType::Bool},
    {"SCREEN_SAVER_TITLE", "ini.ScreenSaverTitle", KeyType::String},
    {"SAVEPATH", "ini.SavePath", KeyType::String},
    {"SAVEPATH_CSIDL", "ini.SavePathCSIDL", KeyType::Int},
    {"FRAMELESS", "ini.Frameless", KeyType::Bool},
    {"RESIZABLE", "ini.Resizable", KeyType::Bool},
    {"FIXED_ASPECT_RATIO", "ini.FixedAspectRatio", KeyType::Bool},
    {"FORCE_SOFTWARE_RENDER", "ini.ForceSoftwareRender", KeyType::Bool},
};

void SetDefaults(CDynamicVariables* store)
{
    // "ini.FontCacheSize" has no default of its own: a missing key reads as 0.
    store->SetBool("ini.SideCut", false);
    store->SetString("ini.SidePicture", "");
    store->SetInt("ini.SurfaceCacheSize", 0);
    store->SetString("ini.Boot", "main.iet");
    store->SetString("ini.Charset", "Shift_JIS");
    store->SetInt("ini.DebugMode", 0);
    store->SetInt("ini.DebugLevel", 0);
    store->SetInt("ini.DebugServer", 0);
    store->SetInt("ini.Width", 800);
    store->SetInt("ini.Height", 600);
    store->SetBool("ini.ScreenSaver", false);
    store->SetString("ini.ScreenSaverTitle", "");
    store->SetString("ini.SavePath", "");
    store->SetInt("ini.SavePathCSIDL", -1);
    store->SetBool("ini.Frameless", false);
    store->SetBool("ini.Resizable", false);
    store->SetBool("ini.FixedAspectRatio", false);
    store->SetBool("ini.ForceSoftwareRender", false);
}

} // namespace

void ApplyIniSection(CDynamicVariables* store, const std::shared_ptr<CIni>& ini, const std::string& section)
{
    for (const IniKey& key : kKeys) {
        switch (key.type) {
        case KeyType::Int:
            store->SetInt(key.name, ini->GetInt(section, key.key, store->GetInt(key.name)));
            break;
        case KeyType::Bool:
            store->SetBool(key.name, ini->GetBool(section, key.key, store->GetBool(key.name)));
            break;
        case KeyType::String:
            store->SetString(key.name, ini->GetString(section, key.key, store->GetString(key.name)));
            break;
        }
    }
}

void LoadSystemIni()
{
    auto ini = std::make_shared<CIni>();
    CVordanePackFile file;
    if (!file.Open("system.ini")) {
        const int32_t size = file.GetSize();
        if (size >= 0) {
            std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
            const uint32_t read = file.Read(text.data(), static_cast<uint32_t>(size));
            text[read] = '\0';
            // The charset is named inside the file: a file that says "utf-8" when read as UTF-8
            // is a UTF-8 game's and keeps that reading, so that no text of it can swallow a
            // bracket or an "="; every other file is read as Shift_JIS, as it always was. A
            // byte-order mark goes in either case: read as Shift_JIS it would swallow the first
            // line, and with it the section of every setting.
            const char* body = SkipUtf8Mark(text.data());
            ini->SetCharset(2);
            ini->Parse(body);
            if (ToLowerMultibyte(ini->GetString("WINDOWS", "CHARSET")) != "utf-8") {
                ini->SetCharset(0);
                ini->Parse(body);
            }
        }
    }
    CDynamicVariables* store = CDynamicVariables::GetInstance();
    SetDefaults(store);
    ApplyIniSection(store, ini, "WINDOWS");
}

} // namespace vordane
