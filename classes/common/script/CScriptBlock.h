#pragma once

#include "classes/common/archive/ISerializable.h"

#include <cstdint>
#include <map>
#include <string>

namespace vordane {

// One executable unit of a scenario: a tag name, its parameters and the source line it came
// from. Text runs are "print" blocks with a "data" parameter; click waits are "@" blocks.
// Line 0 marks blocks made without a source line, -1 blocks made by Lua.
class CScriptBlock : public ISerializable {
public:
    // Ordered byte-wise by name, so "10" sorts before "2".
    typedef std::map<std::string, std::string> ParamMap;

    CScriptBlock();
    explicit CScriptBlock(const std::string& tagName);
    CScriptBlock(const std::string& tagName, int line);
    CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value);
    CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value,
                 int line);
    CScriptBlock(const CScriptBlock& other);
    CScriptBlock& operator=(const CScriptBlock& other);
    ~CScriptBlock() override;

    // Field 2 line, field 3 tag name, field 4 parameters.
    void Save(CSerializer* archive) override;
    // Reads the fields Save writes; an absent or damaged field keeps its member. A field 1 of
    // value 0 marks the older text-block form: the stored name is the text of a "print" block.
    void Load(CSerializer* archive) override;

    const std::string& GetTagName() const { return m_tagName; }
    void SetTagName(const std::string& tagName) { m_tagName = tagName; }
    // Indexing an absent name inserts it with the empty value; use count() to test presence.
    ParamMap& GetParams() { return m_params; }
    const ParamMap& GetParams() const { return m_params; }
    int32_t GetLine() const { return m_line; }
    void SetLine(int32_t line) { m_line = line; }

    // Whether the block was read from a save file (Load marks it; the mark is not saved). Save
    // files come from outside the game (players share slots, a save server sends them), so
    // such blocks and the blocks built from them are trusted less than the game's scripts.
    bool IsFromSaveFile() const { return m_fromSaveFile; }
    void SetFromSaveFile(bool fromSaveFile) { m_fromSaveFile = fromSaveFile; }

private:
    std::string m_tagName;
    ParamMap m_params;
    int32_t m_line;
    bool m_fromSaveFile = false;
};

} // namespace vordane
