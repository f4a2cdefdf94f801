#pragma once

#include "classes/common/pack/CPackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CVordaneParser.h"
#include "platform/charset/Charset.h"
#include "platform/os/Path.h"
#include "tests/support/GameFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace scenario_test {

// A text as the engine hands it to the parser to keep: zero-terminated, in a buffer of its own.
inline std::unique_ptr<char[]> KeptText(const std::string& text)
{
    std::unique_ptr<char[]> kept(new char[text.size() + 1]);
    std::memcpy(kept.get(), text.c_str(), text.size() + 1);
    return kept;
}

// One line per block: the tag name, then " name=value" per parameter in map order.
inline std::string Describe(const CScriptBlock& block)
{
    std::string text = block.GetTagName();
    for (const auto& param : block.GetParams()) {
        text += " " + param.first + "=" + param.second;
    }
    return text;
}

inline std::vector<std::string> Describe(const std::vector<CScriptBlock*>& blocks)
{
    std::vector<std::string> lines;
    for (const CScriptBlock* block : blocks) {
        lines.push_back(Describe(*block));
    }
    return lines;
}

inline std::vector<int32_t> Lines(const std::vector<CScriptBlock*>& blocks)
{
    std::vector<int32_t> lines;
    for (const CScriptBlock* block : blocks) {
        lines.push_back(block->GetLine());
    }
    return lines;
}

// Runs each test in a game directory of its own, where "tag.ini" may be written.
class ScenarioFixture : public testing::Test {
protected:
    void WriteTagIni(const std::string& bytes) { m_game.Write("tag.ini", bytes); }

    // Parses the text (kept alive by the fixture) with a new parser.
    std::unique_ptr<CVordaneParser> Parse(const std::string& text, int kind = 2)
    {
        m_texts.push_back(std::make_unique<std::string>(text));
        auto parser = std::make_unique<CVordaneParser>();
        parser->Init(m_texts.back()->c_str(), kind);
        parser->Parse();
        return parser;
    }

    // The blocks as the engine keeps them: parsed from a text the parser keeps, taken out of it
    // and read after it is gone. They must be those of the same text only lent to the parser.
    std::vector<std::string> Blocks(const std::string& text, int kind = 2)
    {
        const std::vector<std::string> lent = Describe(Parse(text, kind)->GetBlocks());
        std::vector<CScriptBlock*> taken;
        {
            CVordaneParser parser;
            parser.InitWithText(KeptText(text), kind);
            parser.Parse();
            taken.swap(parser.GetBlocks());
        }
        const std::vector<std::string> kept = Describe(taken);
        for (CScriptBlock* block : taken) {
            delete block;
        }
        EXPECT_EQ(kept, lent) << "parsed from a text the parser keeps";
        return kept;
    }

    // The warnings as UTF-8, whatever the game's charset.
    static std::vector<std::string> WarningsAsUtf8(const CVordaneParser& parser, int kind)
    {
        std::vector<std::string> warnings;
        for (const std::string& warning : parser.GetWarnings()) {
            warnings.push_back(platform::GameTextToUtf8(warning, kind));
        }
        return warnings;
    }

private:
    test::GameFolder m_game{"parser"};
    std::vector<std::unique_ptr<std::string>> m_texts;
};

} // namespace scenario_test
} // namespace vordane
