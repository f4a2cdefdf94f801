#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneParser.h"
#include "platform/os/Path.h"
#include "tests/support/FuzzFiles.h"

// The first byte chooses the game's charset (Shift_JIS, EUC-JP or UTF-8) and splits the rest
// into "tag.ini", which the parser reads for line tags, and the scenario text. The text is parsed
// lent to the parser and kept by it, and both must give the same blocks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vordane;
    if (size < 1) {
        return 0;
    }
    const int kind = data[0] % 3;
    const size_t split = 1 + (size - 1) * (data[0] / 3) / 86;
    const size_t end = split < size ? split : size;
    test::WriteFuzzFile("tag.ini", data + 1, end - 1);
    platform::SetBaseDirectory(test::FuzzDirectory());
    CPackFile::SetRootPackPath(test::FuzzDirectory() + "/root.pfs");
    CPackFile::ClearCache();

    const std::string text(reinterpret_cast<const char*>(data + end), size - end);
    std::vector<CScriptBlock> lent;
    {
        CVordaneParser parser;
        parser.Init(text.c_str(), kind);
        parser.Parse();
        for (CScriptBlock* block : parser.GetBlocks()) {
            lent.push_back(*block);
        }
    }
    // The engine's way: the parser keeps the text, and the blocks outlive the parser.
    std::vector<CScriptBlock*> kept;
    {
        CVordaneParser parser;
        std::unique_ptr<char[]> buffer(new char[text.size() + 1]);
        std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
        parser.InitWithText(std::move(buffer), kind);
        parser.Parse();
        kept.swap(parser.GetBlocks());
    }
    if (kept.size() != lent.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->GetTagName() != lent[i].GetTagName() || kept[i]->GetParams() != lent[i].GetParams() ||
            kept[i]->GetLine() != lent[i].GetLine()) {
            std::abort();
        }
        delete kept[i];
    }
    return 0;
}
