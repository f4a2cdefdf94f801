#pragma once

#include "classes/common/archive/ISerializable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vordane {

// One executable unit of a scenario: a tag name, its parameters and the source line it came
// from. Text runs are "print" blocks with a "data" parameter; click waits are "@" blocks.
// Line 0 marks blocks made without a source line, -1 blocks made by Lua. A block also knows the
// script file its line is in, so that a message about it names the place wherever it runs.
//
// A scenario holds tens of thousands of blocks and the engine runs a copy of a block, never the
// one stored, so a stored block is kept small: its name is shared with every block of the same
// name (which also holds the file), and the parser packs the parameters of a whole file into one buffer (CPackedParams) from
// which a block makes its map only when it is first asked for it. Copies share both. Blocks are
// used by one thread only.
class CScriptBlock : public ISerializable {
public:
    // Ordered byte-wise by name, so "10" sorts before "2".
    typedef std::map<std::string, std::string> ParamMap;

    // A tag name that blocks share, with the script file they come from and, for blocks Lua
    // issued, the Lua that issued them; counted, freed with the last block that holds it.
    class CName {
    public:
        explicit CName(const std::string& text, const std::string& file = std::string(),
                       const std::string& issuer = std::string())
            : m_text(text),
              m_file(file),
              m_issuer(issuer)
        {
        }
        const std::string& GetText() const { return m_text; }
        const std::string& GetFile() const { return m_file; }
        const std::string& GetIssuer() const { return m_issuer; }

    private:
        friend class CScriptBlock;
        uint32_t m_holders = 0;
        const std::string m_text;
        const std::string m_file;
        const std::string m_issuer;
    };

    // The parameters of many blocks one after another, each block's found by its offset. A value
    // that stands unchanged in the scenario's text is kept as a place in that text, which the
    // buffer then holds. Only appended to; counted, freed with the last block that holds it.
    class CPackedParams {
    public:
        // text: the scenario's text, zero-terminated, for values that are parts of it (may be null).
        explicit CPackedParams(std::unique_ptr<char[]> text = nullptr);
        CPackedParams(const CPackedParams&) = delete;
        CPackedParams& operator=(const CPackedParams&) = delete;

        // The scenario's text, zero-terminated.
        const char* GetText() const { return m_text ? m_text.get() : ""; }
        // Room for bytes more to come.
        void Reserve(std::size_t bytes) { m_bytes.reserve(m_bytes.size() + bytes); }
        // Each returns the offset of what it packed.
        std::size_t Append(const ParamMap& params);
        std::size_t Append(const std::string& name, const std::string& value);
        // One parameter whose value is the length bytes at value in the scenario's text (value
        // must point into it).
        std::size_t AppendTextPart(const std::string& name, const char* value, std::size_t length);
        // Whether the bytes lie inside the scenario's text.
        bool HoldsText(const char* begin, std::size_t length) const;
        // Adds the parameters at offset to params; nothing is read outside the buffer.
        void Unpack(std::size_t offset, ParamMap& params) const;

    private:
        friend class CScriptBlock;
        void AppendLength(std::size_t length);
        void AppendBytes(const char* bytes, std::size_t length);
        // True when the buffer ends first.
        bool ReadLength(std::size_t& at, std::size_t& length) const;

        uint32_t m_holders = 0;
        const std::unique_ptr<char[]> m_text;
        const std::size_t m_textLength;
        // Per block: the count of parameters, then each name (its length and bytes) and value:
        // twice its length, then its bytes; or twice its length plus one, then its offset in the
        // text. Counts, lengths and offsets in seven-bit groups, low first.
        std::string m_bytes;
    };

    CScriptBlock();
    explicit CScriptBlock(const std::string& tagName);
    CScriptBlock(const std::string& tagName, int line);
    CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value);
    CScriptBlock(const std::string& tagName, const std::string& paramName, const std::string& value,
                 int line);
    // A shared name, and the parameters packed at offset (pack may be null: none).
    CScriptBlock(CName* name, int line, CPackedParams* pack, std::size_t offset);
    CScriptBlock(const CScriptBlock& other);
    CScriptBlock(CScriptBlock&& other) noexcept;
    CScriptBlock& operator=(const CScriptBlock& other);
    CScriptBlock& operator=(CScriptBlock&& other) noexcept;
    ~CScriptBlock() override;

    // Field 2 line, field 3 tag name, field 4 parameters, field 5 the source file (when known).
    // Parameters whose names are no names (IsParameterName) are left out: no tag reads them.
    void Save(CSerializer* archive) override;
    // Reads the fields Save writes; an absent or damaged field keeps its member. A field 1 of
    // value 0 marks the older text-block form: the stored name is the text of a "print" block.
    void Load(CSerializer* archive) override;

    const std::string& GetTagName() const;
    void SetTagName(const std::string& tagName);
    // Indexing an absent name inserts it with the empty value; use count() to test presence.
    ParamMap& GetParams();
    const ParamMap& GetParams() const;
    int32_t GetLine() const { return m_line; }
    void SetLine(int32_t line) { m_line = line; }
    // The script file the block's line is in; "" when unknown (made by the engine or by Lua, or
    // read from an older save file). A block read from an archive that names its file
    // (CSerializer::SetSourceName), a save slot, names that file, with the line it recorded.
    const std::string& GetSourceFile() const;
    void SetSourceFile(const std::string& file);
    // For a block Lua issued, which has no line of its own: the Lua it came from, as a message
    // names it (a hook's key and function, "calllua" and its function, "TagFilter" and a tag);
    // "" for others. Not saved.
    const std::string& GetIssuer() const;
    void SetIssuer(const std::string& issuer);

    // A message about the block for the log: file(line): [tag name="value" ...] message, every
    // parameter in the map's order with its value in double quotes.
    std::string FormatError(const std::string& file, const std::string& message) const;

    // What a block owes its trust to. Save files come from outside the game (players share slots,
    // a save server sends them), and text a save brought back reaches [tag] through any variable,
    // so such blocks, and what runs on their behalf, are trusted less than the game's scripts. None
    // of the marks is saved.
    enum MARK : uint8_t {
        // Read from a save file (Load marks it).
        MARK_FROM_SAVE_FILE = 1,
        // Built from text by [tag].
        MARK_BUILT_FROM_TEXT = 2,
        // A block of the game's own that runs in code a save file's block started: a macro or label
        // it called, until that returns, or an event it set.
        MARK_STARTED_BY_SAVE_FILE = 4,
        // The same for code that a block [tag] built started.
        MARK_STARTED_BY_TEXT = 8,
    };
    uint8_t GetMarks() const { return m_marks; }
    void SetMarks(uint8_t marks) { m_marks = marks; }
    void AddMarks(uint8_t marks) { m_marks = static_cast<uint8_t>(m_marks | marks); }
    bool IsFromSaveFile() const { return (m_marks & MARK_FROM_SAVE_FILE) != 0; }
    void SetFromSaveFile(bool fromSaveFile) { SetMark(MARK_FROM_SAVE_FILE, fromSaveFile); }
    bool IsBuiltFromText() const { return (m_marks & MARK_BUILT_FROM_TEXT) != 0; }
    void SetBuiltFromText(bool builtFromText) { SetMark(MARK_BUILT_FROM_TEXT, builtFromText); }

    // Whether a parameter name is a name: not empty, and without "," or "=" or a blank (space,
    // tab, line end), which would read back as other parameters wherever a block is turned into
    // text. A script can still hold another ([print a,b=1], a [tag] or Lua table that builds one);
    // Save leaves it out, so a save file that holds one is damaged.
    static bool IsParameterName(const std::string& name);

    // Taking and letting go of a share of a name or a buffer (null is ignored).
    static CName* Hold(CName* name);
    static void Release(CName* name);
    static CPackedParams* Hold(CPackedParams* pack);
    static void Release(CPackedParams* pack);

private:
    // The map, unpacked from m_pack first when the parameters are still packed.
    void Unpack() const;
    void Clear();
    // Into a cleared block.
    void CopyFrom(const CScriptBlock& other);
    void TakeFrom(CScriptBlock& other);

    CName* m_name;
    // While it is set, the parameters are packed there at m_offset; after, they are m_params
    // (null while there are none).
    mutable CPackedParams* m_pack;
    union {
        mutable ParamMap* m_params;
        std::size_t m_offset;
    };
    void SetMark(MARK mark, bool on) { m_marks = static_cast<uint8_t>(on ? (m_marks | mark) : (m_marks & ~mark)); }

    int32_t m_line;
    uint8_t m_marks = 0;
};

} // namespace vordane
