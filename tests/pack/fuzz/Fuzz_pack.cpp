#include <cstdint>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "platform/os/Path.h"
#include "tests/support/FuzzFiles.h"

// The first byte splits the rest into a root pack and its first patch volume, and chooses
// whether the volume is merged: looking for the volumes costs a thousand failed opens, so most
// runs mount the pack alone. Every entry listed is then opened, read to its end and read again
// after seeks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size < 1) {
        return 0;
    }
    const bool withVolume = (data[0] & 1) != 0;
    const size_t split = 1 + (size - 1) * (data[0] >> 1) / 128;
    const std::string root = test::WriteFuzzFile("root.pfs", data + 1, split - 1);
    test::WriteFuzzFile("root.pfs.000", data + split, size - split);
    platform::SetBaseDirectory(test::FuzzDirectory());
    CPackFile::SetRootPackPath(root);
    CPackFile::ClearCache();

    CVordanePackFile lister;
    if (!withVolume && lister.Mount(root, true)) {
        return 0;
    }
    std::vector<std::string> names;
    if (lister.ListEntries(root, names)) {
        return 0;
    }
    names.push_back("missing\\entry");
    for (const std::string& name : names) {
        CVordanePackFile file;
        if (file.Open(name.c_str())) {
            continue;
        }
        char buffer[512];
        while (file.Read(buffer, sizeof buffer) > 0) {
        }
        const int32_t length = file.GetSize();
        file.Seek(length / 2, 0);
        file.Read(buffer, sizeof buffer);
        file.Seek(-1, 2);
        file.Read(buffer, sizeof buffer);
        file.Seek(-8, 1);
        file.Tell();
    }
    return 0;
}
