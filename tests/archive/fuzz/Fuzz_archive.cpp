#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/text_layer/CFontProperty.h"

namespace {

using namespace vordane;

// Every kind of value the engine stores, each read from the field of the given id: damaged
// data must leave the readers with their failure result, never past the bytes.
void ReadEverything(CSerializer& archive, int32_t id)
{
    int32_t number = 0;
    archive.Read(number, id);
    bool flag = false;
    archive.Read(flag, id);
    uint8_t byte = 0;
    archive.Read(byte, id);
    std::string text;
    archive.ReadString(text, id);
    std::vector<int32_t> numbers;
    archive.Read(numbers, id);
    std::vector<std::string> texts;
    archive.Read(texts, id);
    std::map<std::string, std::string> map;
    archive.Read(map, id);
    std::map<int32_t, std::set<int32_t>> sets;
    archive.Read(sets, id);
    std::pair<int32_t, std::string> pair;
    archive.Read(pair, id);
    CScriptBlock block;
    archive.Read(block, id);
    std::vector<CScriptBlock> blocks;
    archive.Read(blocks, id);
    std::deque<std::shared_ptr<CScriptBlock>> shared;
    archive.Read(shared, id);
    std::map<std::string, std::vector<CScriptBlock>> pages;
    archive.Read(pages, id);
    CFontProperty font;
    archive.Read(font, id);
    CVordaneVariables variables;
    archive.Read(variables, id);
}

} // namespace

// The first byte chooses an indexed archive (fields by id) or a plain one read in order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const bool indexed = (data[0] & 1) != 0;
    CSerializer archive(indexed);
    if (archive.Open(std::make_shared<CMemory>(data + 1, int32_t(size - 1)))) {
        return 0;
    }
    for (int32_t id = indexed ? 1 : 0; id <= (indexed ? 8 : 0); ++id) {
        ReadEverything(archive, id);
    }
    return 0;
}
