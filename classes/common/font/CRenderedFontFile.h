#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "classes/common/file/CFile.h"

namespace vordane {

class CFileFactory;

// A view of one character's entry in a pre-rendered ".rft" font file, read as if it were a file
// of its own (so the image loaders can decode it). The file starts with a magic ("rft0" to
// "rft3"), then a directory of (u32 offset, u32 size) records, one for every code of the
// kind's code ranges, then the entries.
class CRenderedFontFile : public CFile {
public:
    explicit CRenderedFontFile(const std::shared_ptr<CFileFactory>& factory);
    ~CRenderedFontFile() override;

    // A new view without an open entry.
    CFile* Clone(bool copyState) const override;
    // Views are opened only with OpenGlyph: always true.
    bool Open(const char* path) override;
    // At most the bytes left in the entry; nothing when the position lies outside it.
    uint32_t Read(void* buffer, uint32_t size) override;
    // Origins 0 and 2 count from the entry's start and end; origin 1 moves only within the
    // entry (its first byte to its end) and fails otherwise. 0 on success.
    int32_t Seek(int32_t offset, int32_t origin) override;
    // Position within the entry; -1 outside it.
    int32_t Tell() override;
    int32_t GetSize() override;
    // No effect: the file is let go with the view. Returns -1.
    int32_t Close() override;
    std::string GetName() const override;

    // Opens the file name (or the name with ".rft" appended) and makes the view cover the entry of
    // the code. True when no file opens, the magic is unknown, the code has no record, or the
    // record does not lie within the file.
    virtual bool OpenGlyph(const std::string& name, uint16_t code);
    // 0 for "rft0", 1 for "rft1" and "rft2", 3 for "rft3".
    virtual int32_t GetKind() const;
    // True for "rft2" files (32-bit colour glyphs).
    virtual bool IsColor32() const;

private:
    // Reads whether an "rft3" file holds UTF-8 codes, from the description in its entry 0.
    bool ReadCharsetIsUtf8(bool& utf8);
    // The record at an index, checked to point inside the file; true when it does not.
    bool ReadRecord(int32_t index, uint32_t& offset, uint32_t& size);
    int64_t EntryEnd() const;
    bool Fail();

    std::shared_ptr<CFileFactory> m_factory;
    std::shared_ptr<CFile> m_file;
    uint32_t m_offset;
    uint32_t m_size;
    int32_t m_kind;
    bool m_color32;
};

} // namespace vordane
