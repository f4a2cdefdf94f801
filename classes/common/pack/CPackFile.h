#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "classes/common/archive/ISerializable.h"
#include "classes/common/file/CFile.h"

namespace vordane {

// A file opened by name from the disk, the root pack as patched by its numbered volumes, or
// a pack named after a leading part of the path. Once open, positions, sizes and reads are
// confined to the entry. Behind it lives one process-wide index of mounted packs.
class CPackFile : public CFile {
public:
    // Where one entry lives: the file that holds it, its absolute offset there and its size.
    // A loose file has an empty path, offset 0 and the file's size.
    class CHeader : public ISerializable {
    public:
        CHeader();
        CHeader(const std::string& path, uint32_t offset, uint32_t size);

        // Three anonymous fields: path, offset, size.
        void Save(CSerializer* archive) override;
        void Load(CSerializer* archive) override;

        // Whether the last Load met damaged data (not stored).
        bool IsDamaged() const;

        std::string path;
        uint32_t offset;
        uint32_t size;

    private:
        bool m_damaged;
    };

    CPackFile();
    ~CPackFile() override;

    CFile* Clone(bool copyState) const override;
    // True on failure. Looks for a loose file, then the root pack, then packs of the game folder
    // named after a leading part of the path ("se\click.wav" in "se" or "se.pfs"), the path's
    // "." and ".." steps taken first; a name that leads out of the game folder has none.
    bool Open(const char* name) override;
    // Open without the loose file: only an entry of the packs. True on failure.
    bool OpenPacked(const char* name);
    uint32_t Read(void* buffer, uint32_t size) override;
    // Origins 0 and 2 count from the entry's start and end; origin 1 moves only within the
    // entry and fails otherwise; any other origin is an absolute position in the holding file.
    int32_t Seek(int32_t offset, int32_t origin) override;
    // Relative to the entry's start; -1 outside the entry.
    int32_t Tell() override;
    int32_t GetSize() override;
    int32_t Close() override;

    // The file holding the open entry; "" for a loose file.
    virtual std::string GetPackPath() const;
    // Where the open entry starts in the file holding it; 0 for a loose file.
    uint32_t GetEntryOffset() const;
    // Mounts the pack with its patch volumes and lists its entries. True on failure.
    virtual bool ListEntries(const std::string& packPath, std::vector<std::string>& names);
    // Reads a pack's index into the process-wide index (once per path). A main pack merges
    // its patch volumes "<pack>.000" to "<pack>.999", higher numbers winning. True on failure;
    // a pack refused once (damaged, no pack, in a save folder) is refused until ClearCache.
    virtual bool Mount(const std::string& packPath, bool patchVolume);
    virtual bool Mount(const std::string& packPath);

    // Forgets every mounted pack and every failed search; the root pack path stays.
    static void ClearCache();
    // Is told the opened path of each damaged pack as it is refused: one with a pack's magic
    // whose table, index or entries do not fit. The output returns true when it cannot tell
    // (no log yet, or no longer); such packs, and those refused while there is no output
    // (start-up reads "system.ini" before the log exists), wait for the next output set.
    static void SetDamageOutput(std::function<bool(const std::string& openedPath)> output);
    // The root pack, "root.pfs" until start-up names the one it found.
    static void SetRootPackPath(const std::string& path);
    static std::string GetRootPackPath();

protected:
    void CopyStateTo(CPackFile& target) const;

private:
    bool OpenFrom(const char* name, bool looseFirst);
    // Opens the holding file and moves to the entry's first byte. True on failure.
    bool OpenEntry(const CHeader& header, const std::string& name);

    CHeader m_header;
};

} // namespace vordane
