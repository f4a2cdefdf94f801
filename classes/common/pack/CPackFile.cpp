#include "classes/common/pack/CPackFile.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/pack/GameNames.h"

namespace vordane {

namespace {

typedef std::unordered_map<std::string, CPackFile::CHeader> EntryMap;

// Process-wide, filled lazily and only emptied by ClearCache.
struct PackState {
    std::string rootPackPath = "root.pfs";
    std::unordered_map<std::string, EntryMap> index{11};
    // Names (separators mended) for which the search of the directory packs failed.
    std::unordered_set<std::string> misses{11};
    // Packs in the index that were refused: each later mount of theirs fails as the first did.
    std::unordered_set<std::string> refused{11};
    // Where damaged packs are told, and those refused before anyone listened (opened paths).
    std::function<bool(const std::string&)> damageOutput;
    std::vector<std::string> untoldDamage;
};

PackState& State()
{
    static PackState state;
    return state;
}

// Mounted and not refused.
bool IsServing(const std::string& packPath)
{
    const PackState& state = State();
    return state.index.count(packPath) != 0 && state.refused.count(packPath) == 0;
}

const char kDirectoryPackSuffix[] = ".pfs";
const uint32_t kPf0NameSize = 260;
const uint32_t kPf0RecordSize = kPf0NameSize + 4 + 4;
const uint32_t kMzBaseOffset = 28;
const int kPatchVolumeCount = 1000;

// The "pf3" index is combined with this table, byte i with byte i mod 20. It is part of the
// file format: every pf3 pack ever built depends on these exact bytes.
const uint8_t kIndexXorTable[20] = {
    0x5A, 0x13, 0xC7, 0x2E, 0x91, 0x6B, 0xF0, 0x38, 0xA4, 0x0D,
    0x7E, 0xB2, 0x49, 0xE5, 0x16, 0x83, 0xDC, 0x27, 0x6F, 0xBA,
};

uint32_t LittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
        | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// True on failure (short read).
bool ReadWord(CFile& file, uint32_t& value)
{
    uint8_t bytes[4];
    if (file.Read(bytes, 4) != 4) {
        return true;
    }
    value = LittleEndian32(bytes);
    return false;
}

bool SeekTo(CFile& file, uint32_t position)
{
    return position > 0x7FFFFFFFu || file.Seek(static_cast<int32_t>(position), 0) != 0;
}

// An entry must lie wholly inside its file; a pack that claims otherwise is damaged or lying.
bool FitsInFile(uint64_t offset, uint64_t size, uint64_t fileSize)
{
    return offset <= fileSize && size <= fileSize - offset;
}

// How a file read as a pack turned out: a damaged pack is told to the author, a file that is no
// pack at all (a program without one appended, another kind of file) is not.
enum PackReading { PACK_READ, PACK_NONE, PACK_DAMAGED };

bool IsPackMagic(const char magic[3])
{
    return magic[0] == 'p' && magic[1] == 'f' && magic[2] >= '0' && magic[2] <= '3';
}

// Reads the magic at the pack's base. A pack appended to a Windows executable ("MZ") has its
// base in the word at offset 28, or when that is 0 in the file's last 4 bytes; a pack appended
// to a Linux program image (ELF) is found by that trailer alone. Any other file is a pack only
// from its first byte: a save file with a pack appended to it stays a save file.
bool ReadMagic(CFile& file, uint32_t fileSize, char magic[3], uint32_t& base)
{
    base = 0;
    if (file.Read(magic, 3) != 3) {
        return true;
    }
    if (IsPackMagic(magic)) {
        return false;
    }
    const bool windowsImage = magic[0] == 'M' && magic[1] == 'Z';
    const bool linuxImage = magic[0] == '\x7F' && magic[1] == 'E' && magic[2] == 'L';
    if (!windowsImage && !linuxImage) {
        return true;
    }
    if (windowsImage && (SeekTo(file, kMzBaseOffset) || ReadWord(file, base))) {
        return true;
    }
    if (base == 0) {
        if (fileSize < 4 || SeekTo(file, fileSize - 4) || ReadWord(file, base)) {
            return true;
        }
        // Base 0 would only read this image's own first bytes again.
        if (base == 0 && !windowsImage) {
            return true;
        }
    }
    if (base > fileSize || SeekTo(file, base)) {
        return true;
    }
    return file.Read(magic, 3) != 3;
}

// "pf0": a table of 268-byte records. True on failure: a short record, or one that lies outside
// the file, damages the whole table.
bool ReadPf0(CFile& file, const std::string& packPath, uint32_t base, uint32_t fileSize, EntryMap& entries)
{
    uint32_t count;
    if (ReadWord(file, count)) {
        return true;
    }
    uint8_t record[kPf0RecordSize];
    for (uint32_t i = 0; i < count; ++i) {
        if (file.Read(record, kPf0RecordSize) != kPf0RecordSize) {
            return true;
        }
        const uint8_t* end = static_cast<const uint8_t*>(std::memchr(record, 0, kPf0NameSize));
        const std::string name(reinterpret_cast<const char*>(record),
                               end == nullptr ? kPf0NameSize : static_cast<size_t>(end - record));
        const uint64_t offset = static_cast<uint64_t>(LittleEndian32(record + kPf0NameSize)) + base;
        const uint32_t size = LittleEndian32(record + kPf0NameSize + 4);
        if (!FitsInFile(offset, size, fileSize)) {
            return true;
        }
        entries[name] = CPackFile::CHeader(packPath, static_cast<uint32_t>(offset), size);
    }
    return false;
}

// "pf1" to "pf3": a length-prefixed archive holding one anonymous map. A pack whose index or
// entries do not fit the file is refused whole.
bool ReadArchiveIndex(CFile& file, const std::string& packPath, char format, uint32_t base, uint32_t fileSize,
                      EntryMap& entries)
{
    uint32_t length;
    if (ReadWord(file, length)) {
        return true;
    }
    const uint64_t indexStart = static_cast<uint64_t>(base) + 7;
    if (!FitsInFile(indexStart, length, fileSize)) {
        return true;
    }
    auto buffer = std::make_shared<CMemory>(static_cast<int32_t>(length));
    if (file.Read(buffer->GetData(), length) != length) {
        return true;
    }
    if (format == '3') {
        uint8_t* bytes = buffer->GetData();
        for (uint32_t i = 0; i < length; ++i) {
            bytes[i] ^= kIndexXorTable[i % sizeof(kIndexXorTable)];
        }
    }
    CSerializer archive;
    if (archive.Open(buffer)) {
        return true;
    }
    EntryMap loaded;
    if (format == '1') {
        std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> table;
        if (archive.Read(table)) {
            return true;
        }
        for (const auto& entry : table) {
            loaded.emplace(entry.first, CPackFile::CHeader(packPath, entry.second.first, entry.second.second));
        }
    } else {
        if (archive.Read(loaded)) {
            return true;
        }
    }
    // These positions count from the file's start. In a pack appended to a program, one that
    // begins before the index ends was counted from the pack's start and would read the
    // program's own bytes.
    const uint64_t dataStart = base == 0 ? 0 : indexStart + length;
    for (auto& entry : loaded) {
        CPackFile::CHeader& header = entry.second;
        if (header.IsDamaged() || header.offset < dataStart || !FitsInFile(header.offset, header.size, fileSize)) {
            return true;
        }
        // The stored path is whatever the packer saw; the entry lives in this pack.
        header.path = packPath;
    }
    entries = std::move(loaded);
    return false;
}

PackReading ReadPackIndex(CFile& file, const std::string& packPath, EntryMap& entries)
{
    const int32_t fileSize = file.GetSize();
    if (fileSize < 0) {
        return PACK_NONE;
    }
    char magic[3];
    uint32_t base;
    if (ReadMagic(file, static_cast<uint32_t>(fileSize), magic, base) || !IsPackMagic(magic)) {
        return PACK_NONE;
    }
    const bool damaged = magic[2] == '0'
        ? ReadPf0(file, packPath, base, static_cast<uint32_t>(fileSize), entries)
        : ReadArchiveIndex(file, packPath, magic[2], base, static_cast<uint32_t>(fileSize), entries);
    return damaged ? PACK_DAMAGED : PACK_READ;
}

void TellDamage(const std::string& openedPath)
{
    PackState& state = State();
    if (state.damageOutput && !state.damageOutput(openedPath)) {
        return;
    }
    // Each pack is read once until ClearCache, which empties this list too: it stays small.
    for (const std::string& untold : state.untoldDamage) {
        if (untold == openedPath) {
            return;
        }
    }
    state.untoldDamage.push_back(openedPath);
}

std::string JoinElements(const std::vector<std::string>& elements, size_t begin, size_t end)
{
    std::string joined;
    for (size_t i = begin; i < end; ++i) {
        if (i > begin) {
            joined += '\\';
        }
        joined += elements[i];
    }
    return joined;
}

} // namespace

CPackFile::CHeader::CHeader()
    : offset(0)
    , size(0)
    , m_damaged(false)
{
}

CPackFile::CHeader::CHeader(const std::string& path, uint32_t offset, uint32_t size)
    : path(path)
    , offset(offset)
    , size(size)
    , m_damaged(false)
{
}

void CPackFile::CHeader::Save(CSerializer* archive)
{
    archive->WriteString(path);
    archive->Write(offset);
    archive->Write(size);
}

void CPackFile::CHeader::Load(CSerializer* archive)
{
    const bool pathFailed = archive->ReadString(path);
    const bool offsetFailed = archive->Read(offset);
    const bool sizeFailed = archive->Read(size);
    m_damaged = pathFailed || offsetFailed || sizeFailed;
}

bool CPackFile::CHeader::IsDamaged() const
{
    return m_damaged;
}

CPackFile::CPackFile() = default;

CPackFile::~CPackFile() = default;

CFile* CPackFile::Clone(bool copyState) const
{
    CPackFile* copy = new CPackFile();
    if (copyState) {
        CopyStateTo(*copy);
    }
    return copy;
}

void CPackFile::CopyStateTo(CPackFile& target) const
{
    target.ShareStreamOf(*this);
    target.m_header = m_header;
}

bool CPackFile::Open(const char* name)
{
    return OpenFrom(name, true);
}

bool CPackFile::OpenPacked(const char* name)
{
    return OpenFrom(name, false);
}

bool CPackFile::OpenFrom(const char* name, bool looseFirst)
{
    if (GetStream() != nullptr) {
        Close();
    }
    m_header = CHeader();
    if (name == nullptr) {
        return true;
    }

    std::string mended = name;
    bool hasSeparator = false;
    for (char& c : mended) {
        if (c == '/') {
            c = '\\';
        }
        hasSeparator = hasSeparator || c == '\\';
    }

    // A loose file on disk wins over every pack.
    if (looseFirst && !CFile::Open(mended.c_str())) {
        const int32_t size = CFile::GetSize();
        if (size >= 0) {
            m_header = CHeader(std::string(), 0, static_cast<uint32_t>(size));
            return false;
        }
        CFile::Close();
    }

    PackState& state = State();
    const std::string rootPath = state.rootPackPath;
    if (!Mount(rootPath)) {
        const EntryMap& root = state.index[rootPath];
        auto found = root.find(mended);
        if (found != root.end()) {
            return OpenEntry(found->second, mended);
        }
    }

    if (!hasSeparator || state.misses.count(mended) != 0) {
        return true;
    }

    // A directory pack is only ever the game's own: one in the game folder, named by the name's
    // text, and none in a save folder of its own. A name that leads elsewhere would make a pack
    // beside the game (or in a folder every account writes to) serve the game's scripts.
    const GameNamePlace where = PlaceOfGameName(name);
    if (where.place != GAME_NAME_INSIDE) {
        return true;
    }
    const std::vector<std::string>& elements = where.steps;

    // Packs already mounted first, then those this search mounts; shorter prefixes first.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < elements.size(); ++i) {
            const std::string prefix = JoinElements(elements, 0, i + 1);
            const std::string suffixed = prefix + kDirectoryPackSuffix;
            const std::string* candidate = nullptr;
            if (pass == 0) {
                if (IsServing(prefix)) {
                    candidate = &prefix;
                } else if (IsServing(suffixed)) {
                    candidate = &suffixed;
                }
            } else {
                if (!Mount(prefix)) {
                    candidate = &prefix;
                } else if (!Mount(suffixed)) {
                    candidate = &suffixed;
                }
            }
            if (candidate == nullptr) {
                continue;
            }
            const EntryMap& entries = state.index[*candidate];
            auto found = entries.find(JoinElements(elements, i + 1, elements.size()));
            if (found != entries.end()) {
                return OpenEntry(found->second, mended);
            }
        }
    }

    state.misses.insert(mended);
    return true;
}

bool CPackFile::OpenEntry(const CHeader& header, const std::string& name)
{
    if (CFile::Open(header.path.c_str()) || SeekTo(*this, header.offset)) {
        CFile::Close();
        m_header = CHeader();
        return true;
    }
    m_header = header;
    m_name = name;
    return false;
}

uint32_t CPackFile::Read(void* buffer, uint32_t size)
{
    if (GetStream() == nullptr) {
        return 0;
    }
    const int32_t position = CFile::Tell();
    const uint64_t start = m_header.offset;
    const uint64_t end = start + m_header.size;
    if (position < 0 || static_cast<uint64_t>(position) < start || static_cast<uint64_t>(position) > end) {
        return 0;
    }
    const uint64_t left = end - static_cast<uint64_t>(position);
    const uint32_t count = left < size ? static_cast<uint32_t>(left) : size;
    return count == 0 ? 0 : CFile::Read(buffer, count);
}

int32_t CPackFile::Seek(int32_t offset, int32_t origin)
{
    if (GetStream() == nullptr) {
        return -1;
    }
    const int64_t start = m_header.offset;
    const int64_t end = start + m_header.size;
    int64_t target;
    switch (origin) {
    case 0:
        target = start + offset;
        break;
    case 2:
        target = end + offset;
        break;
    case 1: {
        // A move that would leave the entry fails and the position stays.
        const int32_t position = CFile::Tell();
        if (position < 0) {
            return -1;
        }
        target = static_cast<int64_t>(position) + offset;
        if (target < start || target > end) {
            return -1;
        }
        break;
    }
    default:
        target = offset;
        break;
    }
    if (target < 0 || target > 0x7FFFFFFF) {
        return -1;
    }
    return CFile::Seek(static_cast<int32_t>(target), 0);
}

int32_t CPackFile::Tell()
{
    const int32_t position = CFile::Tell();
    if (position < 0) {
        return -1;
    }
    const int64_t relative = static_cast<int64_t>(position) - m_header.offset;
    if (relative < 0 || relative > static_cast<int64_t>(m_header.size)) {
        return -1;
    }
    return static_cast<int32_t>(relative);
}

int32_t CPackFile::GetSize()
{
    return static_cast<int32_t>(m_header.size);
}

int32_t CPackFile::Close()
{
    if (GetStream() == nullptr) {
        return -1;
    }
    m_header = CHeader();
    return CFile::Close();
}

std::string CPackFile::GetPackPath() const
{
    return m_header.path;
}

uint32_t CPackFile::GetEntryOffset() const
{
    return m_header.offset;
}

bool CPackFile::ListEntries(const std::string& packPath, std::vector<std::string>& names)
{
    if (Mount(packPath)) {
        return true;
    }
    names.clear();
    for (const auto& entry : State().index[packPath]) {
        names.push_back(entry.first);
    }
    return false;
}

bool CPackFile::Mount(const std::string& packPath, bool patchVolume)
{
    PackState& state = State();
    if (state.index.count(packPath) != 0) {
        return state.refused.count(packPath) != 0;
    }
    CFile file;
    if (file.Open(packPath.c_str())) {
        return true;
    }
    // Registered before reading: a refused pack is not read again until ClearCache, and every
    // look-up meets the same refusal. What players put beside the saves they share never
    // serves the game.
    EntryMap& entries = state.index[packPath];
    if (IsInSaveFolder(file.GetOpenedPath())) {
        state.refused.insert(packPath);
        return true;
    }
    // A damaged pack serves none of its entries: those before the damage are no more to be
    // trusted, and a game missing all of them fails at once instead of somewhere in its middle.
    EntryMap read;
    const PackReading reading = ReadPackIndex(file, packPath, read);
    if (reading != PACK_READ) {
        state.refused.insert(packPath);
        if (reading == PACK_DAMAGED) {
            TellDamage(file.GetOpenedPath());
        }
        return true;
    }
    entries = std::move(read);
    file.Close();
    if (!patchVolume) {
        for (int i = 0; i < kPatchVolumeCount; ++i) {
            char suffix[8];
            std::snprintf(suffix, sizeof(suffix), ".%03d", i);
            const std::string volumePath = packPath + suffix;
            if (Mount(volumePath, true)) {
                continue;
            }
            // Element references survive insertions into the index, so entries is still valid.
            for (const auto& entry : state.index[volumePath]) {
                entries[entry.first] = entry.second;
            }
        }
    }
    return false;
}

bool CPackFile::Mount(const std::string& packPath)
{
    return Mount(packPath, false);
}

void CPackFile::ClearCache()
{
    PackState& state = State();
    state.index.clear();
    state.misses.clear();
    state.refused.clear();
    // Those packs are read again, and told again when they are still damaged.
    state.untoldDamage.clear();
}

void CPackFile::SetDamageOutput(std::function<bool(const std::string& openedPath)> output)
{
    PackState& state = State();
    state.damageOutput = std::move(output);
    std::vector<std::string> untold;
    untold.swap(state.untoldDamage);
    for (const std::string& path : untold) {
        TellDamage(path);
    }
}

void CPackFile::SetRootPackPath(const std::string& path)
{
    State().rootPackPath = path;
}

std::string CPackFile::GetRootPackPath()
{
    return State().rootPackPath;
}

} // namespace vordane
