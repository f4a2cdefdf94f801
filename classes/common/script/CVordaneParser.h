#pragma once

#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/CScriptParser.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vordane {

class CIni;

// Turns one scenario file into its script blocks, its labels and the warnings for the script
// author. On top of the scanner it maps line tags through "tag.ini", compiles if/elseif/else
// and loop into conditional blocks and "\vgoto" jumps, captures [lua] source, and runs the
// directives that change the syntax and insert commands at line heads, line ends and blank
// lines. One parser serves one file.
class CVordaneParser : public CScriptParser {
public:
    // Reads "tag.ini" through the pack layer; without it line tags cannot take arguments. The
    // blocks made know file as their source file.
    explicit CVordaneParser(const std::string& file = std::string());
    // Deletes the blocks still held.
    ~CVordaneParser() override;

    // Also reads "tag.ini" again by the scenario's charset when that is not Shift_JIS.
    void Init(const char* text, int charsetKind) override;
    // Init with a zero-terminated text that the parser and its blocks keep: a text run's block
    // then refers to its bytes in it instead of holding a copy.
    void InitWithText(std::unique_ptr<char[]> text, int charsetKind);
    // Scans the whole text. Conditionals and loops still open at its end are reported and
    // made to jump to the end of the file.
    void Parse() override;

    void OnLineCommand(char command) override;
    void OnLineTag(char head, const std::string& name, const std::vector<std::string>& args) override;
    void OnTag(char open, char close, const std::string& name,
               const std::map<std::string, std::string>& params) override;
    void OnLineHead() override;
    void OnText(const std::string& text) override;
    void OnLineEnd(const std::string& lastChar) override;
    void OnBlankLine() override;
    void ReadText() override;
    // Remembers the line the line tag stands on for what it makes.
    void ReadLineTag(char head) override;

    // Parses an inserted command in place, as if it stood at the cursor. Inserted commands
    // never nest.
    void ParseInline(const char* command);
    // Handles a directive (a tag whose name begins with "&").
    void Preprocess(const std::string& name, const std::map<std::string, std::string>& params);
    // Appends "(<line>): " + message; the message is in the game's charset.
    void AddWarning(const std::string& message);

    // The blocks in file order, owned by the parser until someone swaps the list out.
    std::vector<CScriptBlock*>& GetBlocks() { return m_blocks; }
    // Label name to the index of the block that follows it.
    const std::unordered_map<std::string, int32_t>& GetLabels() const { return m_labels; }
    // Each "(<line>): <message>", in the game's charset.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

private:
    int32_t BlockCount() const;
    // The line a block or warning made now carries.
    int32_t CurrentLine() const;
    // The one shared name per tag name of the file.
    CScriptBlock::CName* Name(const std::string& name);
    // jumps: a conditional or loop, whose jump target is set later.
    CScriptBlock* Emit(const std::string& name, const std::map<std::string, std::string>& params, bool jumps = false);
    CScriptBlock* EmitJump();
    void SetJumpTarget(int32_t block, int32_t target);
    void CaptureLua(const std::string& name, const std::map<std::string, std::string>& params);
    // A message of ours, written in UTF-8, in the game's charset.
    std::string GameText(const char* utf8) const;
    void AddWarningAt(int32_t line, const std::string& message);
    void CloseOpenBlocks();

    std::vector<CScriptBlock*> m_blocks;
    const std::string m_file;
    // The parameters of every block made here (held), and the names they share (each held).
    CScriptBlock::CPackedParams* m_pack;
    std::unordered_map<std::string, CScriptBlock::CName*> m_names;
    CScriptBlock::CName* m_printName;
    std::unordered_map<std::string, int32_t> m_labels;
    std::vector<std::string> m_warnings;
    std::string m_blankLineCommand;
    std::string m_lineHeadCommand;
    std::string m_lineEndCommand;
    // Last character of a line (game charset) to the command inserted after it; the empty
    // key is the entry for every other character.
    std::map<std::string, std::string> m_lineEndTable;
    std::shared_ptr<CIni> m_lineTagDefinitions;
    // The text of "tag.ini", kept to read it again in another charset.
    std::string m_lineTagText;
    const char* m_textRunStart;
    // The line of the line tag being read, 0 outside one: the scanner reports a line tag only
    // after stepping over its newline, when the line number already names the next line.
    int32_t m_lineTagLine;
    // Per open "if": the conditional block still waiting for its target, -1 after "else".
    std::vector<int32_t> m_ifStack;
    // Per open "if": the jumps that end its branches.
    std::vector<std::vector<int32_t>> m_branchJumps;
    // Per open "if": the line of the "if" itself, for the report when it is never closed.
    std::vector<int32_t> m_ifLines;
    std::vector<int32_t> m_loopStack;
    bool m_inline;
};

} // namespace vordane
