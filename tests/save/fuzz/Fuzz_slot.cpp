#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/settings/CDynamicVariables.h"
#include "platform/os/Path.h"
#include "projects/vordane/engine/CVordane.h"
#include "projects/vordane/save/CSaveData.h"
#include "tests/support/FuzzFiles.h"

namespace {

using namespace vordane;

// One engine without graphics over the fuzz folder, booted once: loading a slot resets the
// engine as a boot does before it reads anything.
CVordane& Engine()
{
    static CVordane* const engine = [] {
        const std::string& folder = test::FuzzDirectory();
        test::WriteFuzzFile("main.iet", reinterpret_cast<const uint8_t*>(""), 0);
        platform::SetBaseDirectory(folder);
        CPackFile::SetRootPackPath(folder + "/root.pfs");
        CDynamicVariables* settings = CDynamicVariables::GetInstance();
        settings->SetString("ini.Boot", "main.iet");
        settings->SetString("ini.Charset", "");
        settings->SetInt("ini.DebugMode", 0);
        settings->SetString("GameDataPath", folder);
        settings->SetString("SaveDataPath", folder);
        auto* made = new CVordane(nullptr, nullptr);
        made->Boot();
        return made;
    }();
    return *engine;
}

} // namespace

// The first byte chooses the file: 0 the bytes as they are, 1 to 3 the bytes behind a valid
// header of a slot, of the global data or of the system data, so that the archive readers of
// the engine's state are reached at once. A loaded slot then runs one frame: its queued blocks
// meet the rules of what a slot may run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    CVordane& engine = Engine();
    std::string file;
    const uint8_t kind = data[0] % 4;
    if (kind != 0) {
        file = std::string("BOW") + "SGX"[kind - 1] + std::string("\xE8\x03\x00\x00", 4);
    }
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    test::WriteFuzzFile("slot.dat", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    if (!engine.GetSaveData()->Load("slot.dat")) {
        engine.Update(1000);
    }
    return 0;
}
