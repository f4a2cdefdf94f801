/*
 * Scans a scenario text through CScriptParser's callbacks and builds script blocks, a label map
 * and warnings. Plain tags become blocks whose parameters are packed into one shared
 * CPackedParams. if, elseif, else and loop become blocks with map parameters, and their jump
 * targets are filled in when the matching close tag arrives, using per-if stacks of pending block
 * indices. Directives beginning with "&" change the line-head characters and register commands
 * that ParseInline scans at line heads, line ends and blank lines, saving and restoring the
 * scanner's cursor state around each.
 */
#include "classes/common/script/CVordaneParser.h"

#include "classes/common/ini/CIni.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/script/CScriptBlock.h"
#include "platform/charset/Charset.h"

#include <cstring>

namespace vordane {

namespace {

const char kJumpTag[] = "\vgoto";
const char kJumpTarget[] = "\vindex";
const char kLuaEnd[] = "[/lua]";
// sizeof counts the terminator, so one is taken off and only the six visible characters are
// compared.
const std::size_t kLuaEndLength = sizeof kLuaEnd - 1;

const char kNoTagIni[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。";
const char kNoTagDefinition[] =
    "スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
    "不足しているため、無視されます。";
const char kElseIfWithoutIf[] = "elseif に対応する if が見つかりません。";
const char kElseIfAfterElse[] = "else の次に elseif がきています。";
const char kElseWithoutIf[] = "else に対応する if が見つかりません。";
const char kElseAfterElse[] = "else の次に else がきています。";
const char kEndIfWithoutIf[] = "/if に対応する if が見つかりません。";
const char kEndLoopWithoutLoop[] = "/loop に対応する loop が見つかりません。";
const char kBadScpMode[] = "&scpsupport modeパラメータが不正です。";
const char kUnknownDirectiveHead[] = "未知のプリプロセッサ ";
const char kUnknownDirectiveTail[] = " が見つかりました。無視されます。";
const char kIfWithoutEndIf[] = "if に対応する /if が見つかりません。";
const char kLoopWithoutEndLoop[] = "loop に対応する /loop が見つかりません。";

// The whole of "tag.ini"; true when it cannot be opened.
bool ReadLineTagText(std::string& text)
{
    CVordanePackFile file;
    // Open reports failure as true, the same convention this helper returns.
    if (file.Open("tag.ini")) {
        return true;
    }
    char chunk[4096];
    for (;;) {
        const uint32_t read = file.Read(chunk, sizeof chunk);
        text.append(chunk, read);
        // A short read ends the loop; a file whose size is an exact multiple of the chunk ends
        // after one further read that returns 0.
        if (read < sizeof chunk) {
            break;
        }
    }
    file.Close();
    return false;
}

const std::string* FindParam(const std::map<std::string, std::string>& params, const char* name)
{
    auto found = params.find(name);
    return found != params.end() ? &found->second : nullptr;
}

} // namespace

CVordaneParser::CVordaneParser(const std::string& file)
    : m_file(file),
      m_pack(CScriptBlock::Hold(new CScriptBlock::CPackedParams())),
      m_printName(Name("print")),
      m_textRunStart(nullptr),
      m_lineTagLine(0),
      m_inline(false)
{
    // The default syntax: '@' line commands, '*' line heads, bracket tags, two line-comment forms
    // and C-style block comments; the &linetag directive may change the line-head characters
    // later.
    AddLineCommandChar('@');
    AddLineHeadChar('*');
    AddTagBracket('[', ']');
    AddLineComment("//");
    AddLineComment(";");
    AddBlockComment("/*", "*/");
    // Without tag.ini, m_lineTagDefinitions stays null, and OnLineTag checks that before it maps
    // any arguments.
    if (!ReadLineTagText(m_lineTagText)) {
        m_lineTagDefinitions = std::make_shared<CIni>();
        // c_str() adds the terminator; an embedded zero simply ends the text early.
        m_lineTagDefinitions->Parse(m_lineTagText.c_str());
    }
}

void CVordaneParser::InitWithText(std::unique_ptr<char[]> text, int charsetKind)
{
    // This parser's hold on the previous pack is released before a new pack holding the given text
    // is made and scanned.
    CScriptBlock::Release(m_pack);
    m_pack = CScriptBlock::Hold(new CScriptBlock::CPackedParams(std::move(text)));
    Init(m_pack->GetText(), charsetKind);
}

void CVordaneParser::Init(const char* text, int charsetKind)
{
    CScriptParser::Init(text, charsetKind);
    // A block for about every 32 bytes of a novel's script, and parameters as long as the text,
    // or an eighth of it when the texts of text runs stay in the kept text: room for them at once
    // rather than by doubling, which would touch twice the memory.
    const std::size_t length = static_cast<std::size_t>(m_textEnd - m_textStart);
    // For a 64 KiB text, 2048 block slots are added, and the pack reserves 8 KiB when it holds the
    // text, else 64 KiB.
    m_blocks.reserve(m_blocks.size() + length / 32);
    m_pack->Reserve(m_pack->HoldsText(m_textStart, length) ? length / 8 : length);
    // The definitions are parsed again from the kept text only when the scenario's charset differs
    // from the one they were last read in.
    if (m_lineTagDefinitions && m_lineTagDefinitions->GetCharset() != charsetKind) {
        m_lineTagDefinitions->SetCharset(charsetKind);
        m_lineTagDefinitions->Parse(m_lineTagText.c_str());
    }
}

CVordaneParser::~CVordaneParser()
{
    // Blocks are deleted first, then each shared name and the pack are released.
    for (CScriptBlock* block : m_blocks) {
        delete block;
    }
    for (const auto& name : m_names) {
        CScriptBlock::Release(name.second);
    }
    CScriptBlock::Release(m_pack);
}

void CVordaneParser::Parse()
{
    CScriptParser::Parse();
    if (!m_inline) {
        CloseOpenBlocks();
    }
}

int32_t CVordaneParser::BlockCount() const
{
    return static_cast<int32_t>(m_blocks.size());
}

int32_t CVordaneParser::CurrentLine() const
{
    return m_lineTagLine != 0 ? m_lineTagLine : m_line;
}

CScriptBlock::CName* CVordaneParser::Name(const std::string& name)
{
    // Each tag name gets one CName, made and held on first use and released in the destructor.
    auto found = m_names.find(name);
    if (found == m_names.end()) {
        found = m_names.emplace(name, CScriptBlock::Hold(new CScriptBlock::CName(name, m_file))).first;
    }
    return found->second;
}

CScriptBlock* CVordaneParser::Emit(const std::string& name, const std::map<std::string, std::string>& params,
                                   bool jumps)
{
    CScriptBlock* block = nullptr;
    if (jumps) {
        // Its jump target is set later: its parameters stay a map, never packed and unpacked.
        block = new CScriptBlock(Name(name), CurrentLine(), nullptr, 0);
        block->GetParams() = params;
    } else {
        const int32_t line = CurrentLine();
        // A block with no parameters refers to no pack; otherwise Append stores the parameters and
        // returns the offset the block reads them from.
        block = params.empty() ? new CScriptBlock(Name(name), line, nullptr, 0)
                               : new CScriptBlock(Name(name), line, m_pack, m_pack->Append(params));
    }
    m_blocks.push_back(block);
    return block;
}

CScriptBlock* CVordaneParser::EmitJump()
{
    auto* block = new CScriptBlock(Name(kJumpTag), 0, nullptr, 0);
    m_blocks.push_back(block);
    return block;
}

void CVordaneParser::SetJumpTarget(int32_t block, int32_t target)
{
    // The target is written as decimal text and overwrites any earlier target; block must be a
    // valid index into m_blocks.
    m_blocks[static_cast<std::size_t>(block)]->GetParams()[kJumpTarget] = std::to_string(target);
}

void CVordaneParser::OnLineCommand(char command)
{
    // A line command becomes a parameterless block named by its single character, so '@' makes a
    // block named "@".
    Emit(std::string(1, command), {});
}

void CVordaneParser::OnLineTag(char head, const std::string& name, const std::vector<std::string>& args)
{
    if (head == '*') {
        // BlockCount is the index the next block will take; a label defined again later overwrites
        // the earlier index.
        m_labels[name] = BlockCount();
        return;
    }
    // Only arguments need tag.ini to name them; a line tag without arguments goes on even when the
    // file is absent.
    if (!args.empty() && !m_lineTagDefinitions) {
        AddWarning(GameText(kNoTagIni));
        return;
    }
    std::map<std::string, std::string> params;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Argument i is named by the value GetString returns for the tag name and the text of i;
        // one missing name drops the whole tag.
        const std::string key = m_lineTagDefinitions->GetString(name, std::to_string(i));
        if (key.empty()) {
            AddWarning(GameText(kNoTagDefinition));
            return;
        }
        params[key] = args[i];
    }
    // The mapped tag then takes the bracket-tag path, so directives, if and loop also work as line
    // tags.
    OnTag('[', ']', name, params);
}

void CVordaneParser::OnTag(char, char, const std::string& name, const std::map<std::string, std::string>& params)
{
    if (!name.empty() && name[0] == '&') {
        Preprocess(name, params);
    } else if (name == "if") {
        // Traced for [if][elseif][else][/if] with empty bodies: if is block 0 and pending; elseif
        // emits jump 1, points block 0 at 2 and becomes pending block 2; else emits jump 3, points
        // block 2 at 4 and marks -1; /if points jumps 1 and 3 at 4.
        m_ifStack.push_back(BlockCount());
        m_branchJumps.emplace_back();
        m_ifLines.push_back(CurrentLine());
        Emit(name, params, true);
    } else if (name == "elseif") {
        if (m_ifStack.empty()) {
            AddWarning(GameText(kElseIfWithoutIf));
        } else if (m_ifStack.back() == -1) {
            AddWarning(GameText(kElseIfAfterElse));
        } else {
            m_branchJumps.back().push_back(BlockCount());
            EmitJump();
            SetJumpTarget(m_ifStack.back(), BlockCount());
            m_ifStack.back() = BlockCount();
            Emit(name, params, true);
        }
    } else if (name == "else") {
        if (m_ifStack.empty()) {
            AddWarning(GameText(kElseWithoutIf));
        } else if (m_ifStack.back() == -1) {
            AddWarning(GameText(kElseAfterElse));
        } else {
            m_branchJumps.back().push_back(BlockCount());
            EmitJump();
            SetJumpTarget(m_ifStack.back(), BlockCount());
            m_ifStack.back() = -1;
        }
    } else if (name == "/if") {
        if (m_ifStack.empty()) {
            AddWarning(GameText(kEndIfWithoutIf));
        } else {
            // Without an else, the last pending conditional jumps to the block after /if.
            if (m_ifStack.back() != -1) {
                SetJumpTarget(m_ifStack.back(), BlockCount());
            }
            for (int32_t jump : m_branchJumps.back()) {
                SetJumpTarget(jump, BlockCount());
            }
            m_ifStack.pop_back();
            m_branchJumps.pop_back();
            m_ifLines.pop_back();
        }
    } else if (name == "loop") {
        m_loopStack.push_back(BlockCount());
        Emit(name, params, true);
    } else if (name == "/loop") {
        if (m_loopStack.empty()) {
            AddWarning(GameText(kEndLoopWithoutLoop));
        } else {
            const int32_t loop = m_loopStack.back();
            // The closing jump returns to the loop block, and the loop block targets the block
            // after this jump: with the loop at 5 and the jump at 9, the jump targets 5 and the
            // loop targets 10.
            EmitJump()->GetParams()[kJumpTarget] = std::to_string(loop);
            SetJumpTarget(loop, BlockCount());
            m_loopStack.pop_back();
        }
    } else if (name == "lua") {
        CaptureLua(name, params);
    } else {
        Emit(name, params);
    }
}

void CVordaneParser::CaptureLua(const std::string& name, const std::map<std::string, std::string>& params)
{
    std::map<std::string, std::string> withScript = params;
    // The source is stepped over with StepChar so line counting goes on; without a [/lua] the
    // cursor stops at the terminator and no script parameter is set.
    const char* start = m_cursor;
    while (*m_cursor != '\0' && std::strncmp(m_cursor, kLuaEnd, kLuaEndLength) != 0) {
        StepChar();
    }
    if (*m_cursor != '\0') {
        withScript["script"] = std::string(start, m_cursor);
        // The end tag is passed over without counting, so the line state stays as it was.
        m_cursor += kLuaEndLength;
    }
    // The block stands at its "[/lua]", also when a line tag opened it.
    m_lineTagLine = 0;
    Emit(name, withScript);
}

void CVordaneParser::OnLineHead()
{
    if (!m_lineHeadCommand.empty()) {
        ParseInline(m_lineHeadCommand.c_str());
    }
}

void CVordaneParser::OnBlankLine()
{
    if (!m_blankLineCommand.empty()) {
        ParseInline(m_blankLineCommand.c_str());
    }
}

void CVordaneParser::OnLineEnd(const std::string& lastChar)
{
    // The entry for the line's last character wins, and the empty key serves only when none
    // matches; m_lineEndCommand is inserted after either.
    auto entry = m_lineEndTable.find(lastChar);
    if (entry == m_lineEndTable.end()) {
        entry = m_lineEndTable.find(std::string());
    }
    if (entry != m_lineEndTable.end()) {
        ParseInline(entry->second.c_str());
    }
    if (!m_lineEndCommand.empty()) {
        ParseInline(m_lineEndCommand.c_str());
    }
}

void CVordaneParser::ReadLineTag(char head)
{
    m_lineTagLine = m_line;
    CScriptParser::ReadLineTag(head);
    m_lineTagLine = 0;
}

void CVordaneParser::ReadText()
{
    // Marks where the run starts so that OnText can compare the scanned bytes with the text the
    // scanner hands over.
    m_textRunStart = m_cursor;
    CScriptParser::ReadText();
}

void CVordaneParser::OnText(const std::string& text)
{
    std::size_t count = 0;
    // Leading spaces are dropped: "  ab" prints "ab", and a text made only of spaces makes no
    // block.
    while (count < text.size() && text[count] == ' ') {
        ++count;
    }
    if (count != 0 && m_textRunStart != nullptr) {
        // An escaped space keeps itself and everything after it: count only the spaces
        // written in front of the escape.
        const char* p = m_textRunStart;
        while (p < m_cursor && *p == ' ') {
            ++p;
        }
        // A run of two spaces, then the escape character and a space, arrives as three spaces;
        // count falls from 3 to 2, so one space is printed.
        if (p + 1 < m_cursor && *p == m_escapeChar && p[1] == ' ') {
            count = static_cast<std::size_t>(p - m_textRunStart);
        }
    }
    if (count >= text.size() && count != 0) {
        return;
    }
    // A run with nothing dropped from it (no comment, tab, carriage return or escape) stands in
    // the text as it is: the block refers to it there.
    const std::size_t runLength =
        m_textRunStart != nullptr ? static_cast<std::size_t>(m_cursor - m_textRunStart) : std::size_t(0);
    std::size_t offset = 0;
    // The run is referred to in place only when the pack holds it and it matches the handed text
    // byte for byte; otherwise the text is copied into the pack.
    if (m_textRunStart != nullptr && runLength == text.size() && m_pack->HoldsText(m_textRunStart, runLength) &&
        std::memcmp(m_textRunStart, text.data(), runLength) == 0) {
        offset = m_pack->AppendTextPart("data", m_textRunStart + count, runLength - count);
    } else {
        offset = m_pack->Append("data", count == 0 ? text : text.substr(count));
    }
    m_blocks.push_back(new CScriptBlock(m_printName, m_line, m_pack, offset));
}

void CVordaneParser::ParseInline(const char* command)
{
    // m_inline stops an inserted command from inserting further commands, such as one for a line
    // end reached inside it.
    if (m_inline || command == nullptr) {
        return;
    }
    // The command is parsed from a copy: a directive inside it may replace the very command
    // text it came from.
    const std::string copy(command);
    const char* savedStart = m_textStart;
    const char* savedCursor = m_cursor;
    const char* savedEnd = m_textEnd;
    const int32_t savedLine = m_line;
    const int32_t savedAtLineStart = m_atLineStart;
    const char* savedRunStart = m_textRunStart;

    // The scanner restarts at the copy as at a line start, so a line head or tag at its start is
    // recognised; m_line goes on counting and is restored afterwards.
    m_textStart = copy.c_str();
    m_cursor = m_textStart;
    m_textEnd = m_textStart + copy.size();
    m_atLineStart = 1;
    m_inline = true;
    CScriptParser::Parse();
    m_inline = false;

    m_textStart = savedStart;
    m_cursor = savedCursor;
    m_textEnd = savedEnd;
    m_line = savedLine;
    m_atLineStart = savedAtLineStart;
    m_textRunStart = savedRunStart;
}

void CVordaneParser::Preprocess(const std::string& name, const std::map<std::string, std::string>& params)
{
    if (name == "&linetag") {
        const std::string* allowText = FindParam(params, "allow");
        // allow is read as an integer, 0 when absent; with allow set and a non-empty prefix, the
        // first character of the prefix joins the line-head characters, otherwise the heads go
        // back to '*' alone.
        const int32_t allow = allowText != nullptr ? AsciiToInt32(allowText->c_str()) : 0;
        const std::string* prefix = FindParam(params, "prefix");
        if (allow != 0 && prefix != nullptr && !prefix->empty()) {
            AddLineHeadChar((*prefix)[0]);
            SetBareLineTags(false);
        } else {
            ClearLineHeadChars();
            AddLineHeadChar('*');
            SetBareLineTags(allow != 0);
        }
    } else if (name == "&scpsupport") {
        const std::string* mode = FindParam(params, "mode");
        // A tag with no parameters clears the table as mode=init does; parameters without mode
        // only warn.
        if (params.empty()) {
            m_lineEndTable.clear();
        } else if (mode == nullptr) {
            AddWarning(GameText(kBadScpMode));
        } else if (*mode == "init") {
            m_lineEndTable.clear();
        } else if (*mode == "add" || *mode == "addsp") {
            const std::string* command = FindParam(params, "command");
            const std::string commandText = command != nullptr ? *command : std::string();
            // A command beginning with '@' inserts just "@", any other is bracketed; two adds for
            // one char, r then l, leave "[r][l]", and without char the entry goes under the
            // fallback empty key.
            const std::string inserted = !commandText.empty() && commandText[0] == '@'
                                             ? std::string("@")
                                             : "[" + commandText + "]";
            const std::string* character = FindParam(params, "char");
            m_lineEndTable[character != nullptr ? *character : std::string()] += inserted;
        } else {
            AddWarning(GameText(kBadScpMode));
        }
    } else if (name == "&autoinsert") {
        const std::string* target = FindParam(params, "target");
        const std::string* command = FindParam(params, "command");
        const std::string commandText = command != nullptr ? *command : std::string();
        // Without a target the directive does nothing; an unknown target is ignored, and a missing
        // command clears the chosen insertion.
        if (target == nullptr) {
            return;
        }
        if (*target == "blankline") {
            m_blankLineCommand = commandText;
        } else if (*target == "linehead") {
            m_lineHeadCommand = commandText;
        } else if (*target == "lineend") {
            m_lineEndCommand = commandText;
        }
    } else {
        AddWarning(GameText(kUnknownDirectiveHead) + name + GameText(kUnknownDirectiveTail));
    }
}

std::string CVordaneParser::GameText(const char* utf8) const
{
    return platform::Utf8ToGameText(utf8, m_charsetKind);
}

void CVordaneParser::AddWarning(const std::string& message)
{
    AddWarningAt(CurrentLine(), message);
}

void CVordaneParser::AddWarningAt(int32_t line, const std::string& message)
{
    m_warnings.push_back("(" + std::to_string(line) + "): " + message);
}

void CVordaneParser::CloseOpenBlocks()
{
    // Left open, a conditional or loop would jump to block 0 (an unset target reads as 0):
    // send it to the end of the file instead and tell the author where it began.
    const int32_t end = BlockCount();
    while (!m_ifStack.empty()) {
        if (m_ifStack.back() != -1) {
            SetJumpTarget(m_ifStack.back(), end);
        }
        for (int32_t jump : m_branchJumps.back()) {
            SetJumpTarget(jump, end);
        }
        AddWarningAt(m_ifLines.back(), GameText(kIfWithoutEndIf));
        m_ifStack.pop_back();
        m_branchJumps.pop_back();
        m_ifLines.pop_back();
    }
    while (!m_loopStack.empty()) {
        const int32_t loop = m_loopStack.back();
        SetJumpTarget(loop, end);
        // The loop's warning takes the line stored in its own block, since no separate line stack
        // is kept for loops.
        AddWarningAt(m_blocks[static_cast<std::size_t>(loop)]->GetLine(), GameText(kLoopWithoutEndLoop));
        m_loopStack.pop_back();
    }
}

} // namespace vordane
