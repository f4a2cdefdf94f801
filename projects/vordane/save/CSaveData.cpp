#include "projects/vordane/save/CSaveData.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "classes/common/archive/CMemory.h"
#include "classes/common/archive/CSerializer.h"
#include "classes/common/file/CFile.h"
#include "classes/common/memory/CWorkBudget.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/script/LuaHooks.h"
#include "classes/common/text_layer/CTextLayer.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/charset/Charset.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Path.h"
#include "platform/os/PathInside.h"

namespace vordane {

namespace {

const int32_t kHeaderSize = 8;
const int32_t kVersion = 1000;

const char* const kGlobalFile = "saveg.dat";
const char* const kSystemFile = "system.dat";

enum : int32_t {
    // Global data ('G') and system data ('X').
    FIELD_ALREADY_READ = 1,
    FIELD_GLOBAL_VARIABLES = 2,
    FIELD_SYSTEM_VARIABLES = 1,
    // The recorded tags of a slot ('S'); the engine's own fields take the other ids.
    FIELD_PAGE_TAGS = 24,
    FIELD_PAGE_START_FONTS = 25,
    FIELD_LAYER_RECORDS = 26,
    FIELD_MUSIC_LOOP = 28,
    FIELD_MUSIC_LOOP_TAG = 29,
    FIELD_SOUND_LOOPS = 53,
    FIELD_PAGE_START_PROHIBIT = 66,
    FIELD_PAGE_PROHIBIT = 67,
    FIELD_PAGE_START_INDENT = 75,
    FIELD_PAGE_INDENT = 76,
    FIELD_PAGE_TWEEN_STARTS = 77,
    FIELD_PAGE_TWEEN_RUNS = 78,
    FIELD_LAYER_ORDER = 79,
    FIELD_GONE_LAYERS = 80,
};

// A gone layer's record in a slot.
enum : int32_t {
    GONE_NAME = 1,
    GONE_RECORDS = 2,
    GONE_PLACES = 3,
    GONE_END = 4,
};

// A character tween's record, in the order the fields are written.
enum : int32_t {
    TWEEN_PARAM = 5,
    TWEEN_ENTIRE = 8,
    TWEEN_EASE = 4,
    TWEEN_DIFF = 3,
    TWEEN_TIME = 7,
    TWEEN_DELAY = 6,
    TWEEN_RANDOM_DELAY = 9,
    TWEEN_YOYO = 2,
    TWEEN_OUT = 1,
};

const char* const kNameRefused = "セーブデータのファイル名が不正です（絶対パスと\"..\"は使えません） file:";
const char* const kWriteFailed = "セーブデータの書き込みに失敗しました file:";
const char* const kNotASaveFile = "セーブデータではないファイルには上書きできません file:";
const char* const kReplacedDamaged = "壊れているか種類の違うセーブデータを置き換えました file:";
const char* const kSetAside = "セーブデータではないファイルを別の名前で残しました file:";
const char* const kSetAsideTooLarge = "読み込めないほど大きいセーブデータを別の名前で残しました file:";
const char* const kNonFileSetAside = "セーブデータの場所にあったファイルではないものを別の名前で残しました file:";
const char* const kUnreadableSetAside = "セーブデータの場所にあった読み込めないファイルを別の名前で残しました file:";
const char* const kStoredInItsPlace = "セーブデータではないファイルがあった場所にセーブデータを保存しました file:";
const char* const kDamaged = "壊れているか種類の違うセーブデータは読み込めません file:";
const char* const kTooLargeToRead = "セーブデータが大きすぎるため、読み込みません file:";
const char* const kTooLargeToWrite = "セーブデータが大きすぎるため、保存できません file:";
const char* const kStrangersSlot = "このスロットは他所から来たものとして、制限付きで遊びます（";
const char* const kStrangersSlotEnd = "） file:";
const char* const kOtherPrefix = "セーブデータの種類に合わない変数を読み込みませんでした file:";

// Names tried for a file set aside: "<name>.unknown", then "<name>.unknown2" and on.
const char* const kSetAsideSuffix = ".unknown";

// Reads a field that may be absent. TRUE only when the field is present but damaged.
template<class T>
bool ReadPresentField(CSerializer& archive, T& value, int32_t id)
{
    if (archive.BeginReadField(id, false)) {
        return false;
    }
    return archive.Read(value, id);
}

int32_t ReadInt32(const uint8_t* bytes)
{
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                           | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

// Takes the blocks drop chooses out of a page's records; each tween start stays before the same
// block that stays.
void DropFromPage(std::vector<CScriptBlock>& blocks, CSaveData::TweenStarts* starts,
                  const std::function<bool(std::size_t, const CScriptBlock&)>& drop)
{
    // How many blocks stay before each place.
    std::vector<uint32_t> staying(blocks.size() + 1, 0);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        staying[i] = static_cast<uint32_t>(kept);
        if (drop(i, blocks[i])) {
            continue;
        }
        if (kept != i) {
            blocks[kept] = std::move(blocks[i]);
        }
        ++kept;
    }
    staying[blocks.size()] = static_cast<uint32_t>(kept);
    blocks.resize(kept);
    if (starts != nullptr) {
        for (auto& start : *starts) {
            start.first = staying[std::min<std::size_t>(start.first, staying.size() - 1)];
        }
    }
}

// A gone layer as a slot holds it: its name, its records, the place of each among all the layer
// records (the tree's and every gone layer's) in the order play made them, and how many of them
// play had made when the layer went. An older engine passes over the whole field.
class CGoneLayerField : public ISerializable {
public:
    void Save(CSerializer* archive) override
    {
        archive->WriteString(name, GONE_NAME);
        archive->Write(records, GONE_RECORDS);
        archive->Write(places, GONE_PLACES);
        archive->Write(end, GONE_END);
    }
    void Load(CSerializer* archive) override
    {
        complete = !archive->ReadString(name, GONE_NAME) && !archive->Read(records, GONE_RECORDS) &&
            !archive->Read(places, GONE_PLACES, static_cast<uint32_t>(records.size())) && !archive->Read(end, GONE_END);
    }

    std::string name;
    std::vector<CScriptBlock> records;
    std::vector<uint32_t> places;
    uint32_t end = 0;
    bool complete = false;
};

bool HasParams(const CScriptBlock::ParamMap& params, const std::map<std::string, std::string>& match)
{
    for (const auto& pair : match) {
        const auto found = params.find(pair.first);
        if (found == params.end() || found->second != pair.second) {
            return false;
        }
    }
    return true;
}

} // namespace

// ---- CTweenInfoSerializer ---------------------------------------------------------------------

CSaveData::CTweenInfoSerializer::CTweenInfoSerializer() = default;

CSaveData::CTweenInfoSerializer::~CTweenInfoSerializer() = default;

bool CSaveData::CTweenInfoSerializer::Save(CSerializer* archive, const std::any& value)
{
    CTextLayer::CTweenInfo* const* held = std::any_cast<CTextLayer::CTweenInfo*>(&value);
    if (held == nullptr || *held == nullptr) {
        return false;
    }
    const CTextLayer::CTweenInfo& info = **held;
    archive->Write(info.param, TWEEN_PARAM);
    archive->Write(info.entire, TWEEN_ENTIRE);
    archive->Write(info.ease, TWEEN_EASE);
    archive->Write(info.diff, TWEEN_DIFF);
    archive->Write(info.time, TWEEN_TIME);
    archive->Write(info.delay, TWEEN_DELAY);
    archive->Write(info.randomdelay, TWEEN_RANDOM_DELAY);
    archive->Write(info.yoyo, TWEEN_YOYO);
    archive->Write(info.out, TWEEN_OUT);
    return true;
}

bool CSaveData::CTweenInfoSerializer::Load(CSerializer* archive, const std::any& value)
{
    CTextLayer::CTweenInfo* const* held = std::any_cast<CTextLayer::CTweenInfo*>(&value);
    if (held == nullptr || *held == nullptr) {
        return false;
    }
    CTextLayer::CTweenInfo& info = **held;
    int32_t param = info.param;
    archive->Read(param, TWEEN_PARAM);
    archive->Read(info.entire, TWEEN_ENTIRE);
    archive->Read(info.ease, TWEEN_EASE);
    archive->Read(info.diff, TWEEN_DIFF);
    archive->Read(info.time, TWEEN_TIME);
    archive->Read(info.delay, TWEEN_DELAY);
    archive->Read(info.randomdelay, TWEEN_RANDOM_DELAY);
    archive->Read(info.yoyo, TWEEN_YOYO);
    archive->Read(info.out, TWEEN_OUT);
    // Saved files come from outside: a property outside the enumeration animates nothing, an
    // unknown easing runs linear, a character never yoyos for ever, and durations stay within
    // what the tweens can count.
    info.param = (param >= CTextLayer::CTweenInfo::PARAM_X && param <= CTextLayer::CTweenInfo::PARAM_NONE)
                     ? static_cast<CTextLayer::CTweenInfo::PARAM>(param)
                     : CTextLayer::CTweenInfo::PARAM_NONE;
    if (info.ease < 0 || info.ease > CTextLayer::CTweenInfo::EASE_UNSET) {
        info.ease = CTextLayer::CTweenInfo::EASE_UNSET;
    }
    if (info.yoyo < 0) {
        info.yoyo = 0;
    }
    const uint32_t longest = static_cast<uint32_t>(INT32_MAX);
    info.time = std::min(info.time, longest);
    info.delay = std::min(info.delay, longest);
    return true;
}

// ---- CSaveData --------------------------------------------------------------------------------

CSaveData::CRecords::CRecords() : musicLoop(false), nextStamp(0), goneAtSweep(0) {}

CSaveData::CSaveData(ISaveDataHost& host)
    : m_host(host),
      m_readingSlot(false),
      m_globalReadFailed(false),
      m_systemReadFailed(false),
      m_seal([this](int32_t level, const std::string& text) { m_host.LogMessage(level, GameText(text.c_str())); })
{
    // The extension list is process-wide: one registration serves every save data, and a
    // second one would only be asked after the first had answered.
    static std::once_flag registered;
    std::call_once(registered,
                   [] { CSerializer::RegisterExtension(std::make_shared<CTweenInfoSerializer>()); });
}

CSaveData::~CSaveData() = default;

bool CSaveData::Save(const std::string& name, bool withBackLog)
{
    // Refused before the hook runs: nothing of a save that cannot happen should. The folder
    // checked here is the one written to, whatever the hook and the state take meanwhile.
    platform::FilePlace place;
    if (OpenPlace(name, place) || RefusesGuestWrite(place, platform::WRITE_SLOT, name) ||
        RefusesReplacing(place, KIND_SLOT, name)) {
        return true;
    }
    CallHook(ISaveDataHost::HOOK_ON_SAVE, name);
    CSerializer archive;
    WriteState(archive, withBackLog);
    return WriteArchive(place, name, archive, KIND_SLOT);
}

bool CSaveData::Load(const std::string& name, uint8_t kind)
{
    bool opened = false;
    const bool failed = ReadAndApply(name, kind, opened);
    // What a store needs to know of the engine's own file, learnt here where it is read anyway.
    bool* readFailed = ReadFailedOf(kind);
    if (readFailed != nullptr && KindOfFile(name) == kind) {
        *readFailed = failed && opened;
    }
    if (failed) {
        return true;
    }
    CallHook(ISaveDataHost::HOOK_ON_LOAD, name);
    return false;
}

bool CSaveData::ReadAndApply(const std::string& name, uint8_t kind, bool& opened)
{
    opened = false;
    // The reading of a slot runs Lua hooks, which may load a slot again from inside it: refused
    // (ReadState), but the file is not damaged for that.
    if (kind == KIND_SLOT && m_readingSlot) {
        return true;
    }
    std::shared_ptr<CMemory> bytes;
    // A stranger's playthrough reads back what it stored of the global and system data.
    const std::string* copy = kind != KIND_SLOT ? m_guest.FindCopy(kind) : nullptr;
    if (copy != nullptr) {
        bytes = std::make_shared<CMemory>(static_cast<int32_t>(copy->size()));
        if (bytes->GetData() == nullptr) {
            return true;
        }
        std::copy(copy->begin(), copy->end(), bytes->GetData());
    } else if (ReadWholeFile(name, bytes, opened)) {
        return true;
    }
    if (CWorkBudget::ChargeInForce(kFileWork + kReadWorkPerByte * (bytes ? uint64_t(bytes->size) : 0))) {
        return true;
    }
    uint8_t fileKind = 0;
    CSerializer archive;
    // A global or system file under a slot's name would set variables of every prefix, and its
    // "g." ones would go on into the global data: each file is read only as what it stands for.
    if (OpenSaveFile(bytes, fileKind, archive) || fileKind != kind) {
        LogFailure(kDamaged, name);
        return true;
    }
    // The blocks of a slot name it, as the player's save folder does, wherever they run later.
    archive.SetSourceName(name);
    m_readingBytes = static_cast<uint64_t>(bytes->size);
    m_refusalTold = false;
    bool damaged = true;
    switch (kind) {
    case KIND_SLOT: {
        // Whose slot it is, known before anything of it is judged or applied.
        const CSlotSeal::VERDICT verdict = m_seal.Check(
            name, std::string_view(reinterpret_cast<const char*>(bytes->GetData()), static_cast<size_t>(bytes->size)));
        const bool readingStranger = m_readingStranger;
        m_readingStranger = verdict != CSlotSeal::SEAL_HOLDS;
        archive.SetFromStranger(m_readingStranger);
        damaged = ReadState(archive);
        if (!damaged && m_readingStranger) {
            m_host.LogMessage(1, GameText(kStrangersSlot) + GameText(CSlotSeal::Reason(verdict)) + GameText(kStrangersSlotEnd) + name);
        }
        m_readingStranger = readingStranger;
        break;
    }
    case KIND_GLOBAL:
        damaged = ReadGlobalData(archive, name);
        break;
    case KIND_SYSTEM:
        damaged = ReadSystemData(archive, name);
        break;
    default:
        break;
    }
    if (damaged && !m_refusalTold) {
        LogFailure(kDamaged, name);
    }
    return damaged;
}

bool* CSaveData::ReadFailedOf(uint8_t kind)
{
    switch (kind) {
    case KIND_GLOBAL:
        return &m_globalReadFailed;
    case KIND_SYSTEM:
        return &m_systemReadFailed;
    default:
        return nullptr;
    }
}

bool CSaveData::OpenSaveFile(const std::shared_ptr<CMemory>& bytes, uint8_t& kind, CSerializer& archive)
{
    if (!bytes || bytes->GetData() == nullptr || bytes->size < kHeaderSize) {
        return true;
    }
    const uint8_t* data = bytes->GetData();
    if (data[0] != 'B' || data[1] != 'O' || data[2] != 'W') {
        return true;
    }
    // Versions 1000 to 1099 share the layout; truncating division keeps -1099..-1000 out too.
    if (ReadInt32(data + 4) / 100 != kVersion / 100) {
        return true;
    }
    kind = data[3];
    return archive.Open(std::make_shared<CMemory>(bytes->data, bytes->offset + kHeaderSize, bytes->size - kHeaderSize));
}

bool CSaveData::CheckSaveFile(const std::string& bytes, uint8_t kind)
{
    if (bytes.size() < static_cast<size_t>(kHeaderSize) || bytes.size() > static_cast<size_t>(kMaxFileSize)) {
        return true;
    }
    const int32_t size = static_cast<int32_t>(bytes.size());
    auto memory = std::make_shared<CMemory>(size);
    if (memory->GetData() == nullptr) {
        return true;
    }
    std::copy(bytes.begin(), bytes.end(), memory->GetData());
    uint8_t fileKind = 0;
    CSerializer archive;
    if (OpenSaveFile(memory, fileKind, archive) || fileKind != kind) {
        return true;
    }
    switch (kind) {
    case KIND_SLOT: {
        // A download is sealed as the player's own unless a stranger's playthrough asked for it,
        // and checked as what it will be.
        const bool readingStranger = m_readingStranger;
        m_readingStranger = m_guest.IsActive();
        archive.SetFromStranger(m_readingStranger);
        CRecords records;
        const bool damaged = ReadRecords(archive, records) || archive.IsDamaged() ||
            m_host.JudgeStatedSize(archive, ListLayerBlocks(records)) != ISaveDataHost::STATED_FITS ||
            m_host.CheckEngineState(archive, ListBlocks(records));
        m_readingStranger = readingStranger;
        return damaged;
    }
    case KIND_GLOBAL:
        return ReadGlobalData(archive, std::string(), false);
    case KIND_SYSTEM:
        return ReadSystemData(archive, std::string(), false);
    default:
        return true;
    }
}

bool CSaveData::HoldsSaveFile(const platform::FilePlace& place, const std::string& name)
{
    // Its size is judged before anything larger than a save is read.
    std::string bytes;
    int64_t size = -1;
    if (platform::InspectPlace(place, 0, bytes, &size) != platform::ENTRY_FILE || size < 0 || size > kMaxFileSize) {
        return false;
    }
    const size_t largest = static_cast<size_t>(kMaxFileSize);
    return platform::InspectPlace(place, largest + 1, bytes, &size) == platform::ENTRY_FILE && size >= 0 &&
        bytes.size() == static_cast<size_t>(size) && bytes.size() <= largest && !CheckSaveFile(bytes, KindOfFile(name));
}

uint8_t CSaveData::KindOfFile(const std::string& name)
{
    const std::string directory = GetSaveDirectory();
    const std::string path = platform::ResolvePathInside(directory, name);
    if (!path.empty() && path == platform::ResolvePathInside(directory, kGlobalFile)) {
        return KIND_GLOBAL;
    }
    if (!path.empty() && path == platform::ResolvePathInside(directory, kSystemFile)) {
        return KIND_SYSTEM;
    }
    return KIND_SLOT;
}

void CSaveData::SaveSystemData(bool force)
{
    CVordaneVariables& variables = m_host.GetVariables();
    if (!force && !variables.IsSystemDirty()) {
        return;
    }
    CSerializer global;
    global.Write(m_host.GetAlreadyRead(), FIELD_ALREADY_READ);
    variables.SavePrefixed(&global, CVordaneVariables::kGlobalPrefix, FIELD_GLOBAL_VARIABLES);
    CSerializer system;
    variables.SavePrefixed(&system, CVordaneVariables::kSystemPrefix, FIELD_SYSTEM_VARIABLES);
    // A stranger's playthrough plays on a copy of the player's data: the files stay the player's.
    // Each copy costs what the write of its file would.
    if (m_guest.IsActive()) {
        bool refused = false;
        for (const auto& [kind, archive] : {std::pair<uint8_t, CSerializer*>{KIND_GLOBAL, &global},
                                            std::pair<uint8_t, CSerializer*>{KIND_SYSTEM, &system}}) {
            std::string bytes = FileBytes(*archive, kind);
            // No larger than a file of it could be, which no load would read.
            if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
                LogFailure(kTooLargeToWrite, kind == KIND_GLOBAL ? kGlobalFile : kSystemFile);
                refused = true;
                continue;
            }
            if (CWorkBudget::ChargeInForce(kFileWork + bytes.size())) {
                refused = true;
                continue;
            }
            m_guest.StoreCopy(kind, std::move(bytes));
        }
        variables.SetSystemDirty(refused);
        return;
    }
    const bool globalFailed = WriteFile(kGlobalFile, global, KIND_GLOBAL);
    const bool systemFailed = WriteFile(kSystemFile, system, KIND_SYSTEM);
    // Kept after a failed write, so that the next store tries again instead of finding
    // nothing changed.
    if (!globalFailed && !systemFailed) {
        variables.SetSystemDirty(false);
    }
}

bool CSaveData::WriteFile(const std::string& name, CSerializer& archive, uint8_t kind)
{
    platform::FilePlace place;
    return OpenPlace(name, place) || WriteArchive(place, name, archive, kind, true);
}

namespace {

// The header of a save file of the kind.
std::string FileHeader(uint8_t kind)
{
    const uint32_t version = static_cast<uint32_t>(kVersion);
    return std::string{'B',
                       'O',
                       'W',
                       static_cast<char>(kind),
                       static_cast<char>(version & 0xFF),
                       static_cast<char>((version >> 8) & 0xFF),
                       static_cast<char>((version >> 16) & 0xFF),
                       static_cast<char>((version >> 24) & 0xFF)};
}

// The archive's bytes as they follow the header.
std::string_view ArchiveBody(CSerializer& archive)
{
    const std::shared_ptr<CMemory> buffer = archive.GetBuffer();
    if (buffer && buffer->GetData() != nullptr && buffer->size > 0) {
        return std::string_view(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->size));
    }
    return std::string_view();
}

} // namespace

std::string CSaveData::FileBytes(CSerializer& archive, uint8_t kind)
{
    std::string bytes = FileHeader(kind);
    bytes += ArchiveBody(archive);
    return bytes;
}

bool CSaveData::WriteArchive(const platform::FilePlace& place, const std::string& name, CSerializer& archive,
                             uint8_t kind, bool setAsideForeign)
{
    const std::string header = FileHeader(kind);
    // The buffer lives as long as the archive.
    const std::string_view body = ArchiveBody(archive);
    // A file no load would read is not written: the one it would replace stays loadable.
    if (body.size() > static_cast<size_t>(kMaxFileSize - kHeaderSize)) {
        LogFailure(kTooLargeToWrite, name);
        return true;
    }
    return ReplaceAt(place, name, kind, {header, body}, setAsideForeign);
}

bool CSaveData::WriteBytes(const std::string& name, uint8_t kind, std::initializer_list<std::string_view> pieces)
{
    platform::FilePlace place;
    return OpenPlace(name, place) || ReplaceAt(place, name, kind, pieces);
}

bool CSaveData::ReplaceAt(const platform::FilePlace& place, const std::string& name, uint8_t kind,
                          std::initializer_list<std::string_view> pieces, bool setAsideForeign)
{
    uint64_t bytes = 0;
    for (const std::string_view& piece : pieces) {
        bytes += piece.size();
    }
    // Refused, the file before stays; the global and system data stay due for the next store.
    if (CWorkBudget::ChargeInForce(kFileWork + bytes)) {
        return true;
    }
    // A stranger's playthrough writes over nothing it did not make, whatever the name.
    const platform::WRITE_PURPOSE purpose = kind == KIND_SLOT ? platform::WRITE_SLOT : platform::WRITE_FILE;
    if (RefusesGuestWrite(place, purpose, name)) {
        return true;
    }
    // A folder, a pipe or a socket that a shared save folder left at a slot's name, or at the global
    // or system data's, would make every save of it fail: set aside in the player's own play (a
    // guest was refused above), and the file written.
    {
        std::string aside;
        if (SetAsideNonFile(place, aside)) {
            LogFailure(kWriteFailed, name);
            return true;
        }
        if (!aside.empty()) {
            m_host.LogMessage(2, GameText(kNonFileSetAside) + name + "->" + aside);
        }
    }
    const OCCUPANT occupant = JudgeOccupant(place, kind);
    bool setAside = false;
    if (occupant == OCCUPANT_UNREADABLE) {
        // Nothing can be told of a file the engine cannot read (a zip unpacks mode 000 as it was
        // packed), and every later save there would fail: kept beside under a name of its own.
        if (SetAside(place, name, kUnreadableSetAside)) {
            LogFailure(kWriteFailed, name);
            return true;
        }
    } else if (occupant == OCCUPANT_FOREIGN || occupant == OCCUPANT_TOO_LARGE) {
        if (!SetsAsideForeign(setAsideForeign) ||
            SetAside(place, name, occupant == OCCUPANT_FOREIGN ? kSetAside : kSetAsideTooLarge)) {
            LogFailure(kNotASaveFile, name);
            return true;
        }
        setAside = true;
    }
    if (WriteAt(place, name, pieces, purpose)) {
        m_guest.ForgetRemoved(place);
        return true;
    }
    // What the player's own play writes is theirs; what a stranger's playthrough writes is a guest's.
    if (kind == KIND_SLOT) {
        if (m_guest.IsActive()) {
            m_guest.MarkMade(place, pieces);
        } else {
            m_seal.Seal(name, pieces);
        }
    }
    if (setAside && occupant == OCCUPANT_FOREIGN) {
        m_host.LogMessage(2, GameText(kStoredInItsPlace) + name);
    } else if (occupant == OCCUPANT_DAMAGED) {
        m_host.LogMessage(2, GameText(kReplacedDamaged) + name);
    }
    // The file is the engine's own now, whatever was read of the one before.
    if (bool* readFailed = ReadFailedOf(kind)) {
        *readFailed = false;
    }
    return false;
}

bool CSaveData::SetAsideNonFile(const platform::FilePlace& place, std::string& aside)
{
    aside.clear();
    std::string head;
    switch (platform::InspectPlace(place, 0, head)) {
    case platform::ENTRY_DIRECTORY:
    case platform::ENTRY_OTHER:
        return SetAsideAt(place, aside);
    default:
        return false;
    }
}

bool CSaveData::SetAsideAt(const platform::FilePlace& place, std::string& aside)
{
    return platform::RenameAsideAt(place, kSetAsideSuffix, aside);
}

bool CSaveData::SetAside(const platform::FilePlace& place, const std::string& name, const char* message)
{
    std::string aside;
    if (SetAsideAt(place, aside)) {
        return true;
    }
    m_host.LogMessage(2, GameText(message) + name + "->" + aside);
    return false;
}

bool CSaveData::OpenPlace(const std::string& name, platform::FilePlace& place)
{
    if (platform::LeavesDirectory(name)) {
        LogFailure(kNameRefused, name);
        return true;
    }
    const std::string directory = GetSaveDirectory();
    const platform::FOLDER_RESULT reached =
        directory.empty() ? platform::FOLDER_FAILED : OpenFilePlace(directory, name, true, place);
    if (reached != platform::FOLDER_OPENED) {
        // A stranger's playthrough makes no folder on the way.
        LogFailure(reached == platform::FOLDER_DENIED ? CGuestPlay::kFileRefused : kWriteFailed, name);
        return true;
    }
    return false;
}

bool CSaveData::RefusesReplacing(const platform::FilePlace& place, uint8_t kind, const std::string& name)
{
    const OCCUPANT occupant = JudgeOccupant(place, kind);
    if ((occupant == OCCUPANT_FOREIGN || occupant == OCCUPANT_TOO_LARGE) && !SetsAsideForeign(false)) {
        LogFailure(kNotASaveFile, name);
        return true;
    }
    return false;
}

bool CSaveData::SetsAsideForeign(bool setAsideForeign)
{
    // A folder of the saves' own holds none of the game's files: what stands there at a save's name
    // and is not a save is a share's, kept beside. In the game folder it may be one of the game's.
    return setAsideForeign || IsSaveFolderSeparate();
}

CSaveData::OCCUPANT CSaveData::JudgeOccupant(const platform::FilePlace& place, uint8_t kind)
{
    // Links and directories are left to the write, which replaces the one and fails on the other.
    std::string head;
    int64_t size = -1;
    if (platform::InspectPlace(place, kHeaderSize, head, &size) != platform::ENTRY_FILE) {
        return OCCUPANT_NONE;
    }
    if (size < 0) {
        return OCCUPANT_UNREADABLE;
    }
    const OCCUPANT occupant = JudgeContent(head, size, kind);
    // What a stranger's playthrough made is the player's to write over, whatever it holds: its seal,
    // holding for its bytes, tells it (a seal alone, copied or forged, does not).
    if (occupant != OCCUPANT_NONE && m_seal.HoldsGuestSeal(place.folder.GetDescriptor(), place.leaf)) {
        return OCCUPANT_NONE;
    }
    return occupant;
}

CSaveData::OCCUPANT CSaveData::JudgeContent(const std::string& head, int64_t size, uint8_t kind)
{
    const std::string magic = "BOW";
    const std::string header = magic + static_cast<char>(kind);
    const bool ofKind = head.compare(0, header.size(), header) == 0;
    bool* readFailed = ReadFailedOf(kind);
    if (readFailed == nullptr) {
        // An empty file holds no one's save.
        return ofKind || size == 0 ? OCCUPANT_NONE : OCCUPANT_FOREIGN;
    }
    // The global and system data are the engine's own files: a save file there that would not read
    // as theirs (cut, of another kind or layout, or found damaged when it was read) would keep them
    // from ever being stored again. Whether its archive reads is known from the loads, never
    // found out again here: a store reads no more than the header.
    const bool layout = head.size() == static_cast<size_t>(kHeaderSize) &&
        ReadInt32(reinterpret_cast<const uint8_t*>(head.data()) + 4) / 100 == kVersion / 100;
    if (ofKind && layout) {
        if (size > kMaxFileSize) {
            return OCCUPANT_TOO_LARGE;
        }
        return *readFailed ? OCCUPANT_DAMAGED : OCCUPANT_NONE;
    }
    const size_t compared = std::min(head.size(), magic.size());
    if (size == 0 || (!head.empty() && head.compare(0, compared, magic, 0, compared) == 0)) {
        return OCCUPANT_DAMAGED;
    }
    return OCCUPANT_FOREIGN;
}

bool CSaveData::WriteAt(const platform::FilePlace& place, const std::string& name,
                        std::initializer_list<std::string_view> pieces, platform::WRITE_PURPOSE purpose)
{
    if (platform::WriteFileAtomically(place, pieces, purpose)) {
        LogFailure(kWriteFailed, name);
        return true;
    }
    return false;
}

bool CSaveData::RefusesGuestWrite(const platform::FilePlace& place, platform::WRITE_PURPOSE purpose,
                                  const std::string& name)
{
    if (!m_guest.RefusesWrite(place, purpose)) {
        return false;
    }
    LogFailure(CGuestPlay::kFileRefused, name);
    return true;
}

void CSaveData::WriteState(CSerializer& archive, bool withBackLog)
{
    m_host.WriteEngineState(archive, withBackLog);
    WriteRecords(archive);
    m_host.WriteEngineStateEnd(archive, withBackLog);
}

bool CSaveData::ReadState(CSerializer& archive)
{
    // The reading of a slot runs Lua hooks, which may load a slot again from inside it; a slot
    // met while one is read is refused.
    if (m_readingSlot) {
        return true;
    }
    // Everything of ours is read before the engine resets, so a damaged record changes nothing.
    CRecords records;
    // The blocks' own records keep their damage to themselves: the archive tells it.
    if (ReadRecords(archive, records) || archive.IsDamaged()) {
        return true;
    }
    switch (m_host.JudgeStatedSize(archive, ListLayerBlocks(records))) {
    case ISaveDataHost::STATED_FITS:
        break;
    case ISaveDataHost::STATED_TOO_LARGE:
        // Not damaged: the player is told the bound it passes, and nothing else.
        m_host.ReportStatedTooLarge();
        m_refusalTold = true;
        return true;
    default:
        return true;
    }
    m_readingSlot = true;
    const bool damaged = m_host.ReadEngineState(archive, ListBlocks(records));
    if (damaged && m_host.ToldBoundRefusal()) {
        m_refusalTold = true;
    }
    if (!damaged) {
        DropRefusedRecords(records);
        m_records = std::move(records);
        // What the slot's blocks may leave: the state written again is about the slot's size.
        const uint64_t room = kMaxFileSize - std::min<uint64_t>(m_readingBytes, kMaxFileSize);
        m_keptBudget.SetBound(std::min(kKeptBound, room));
        // Global and system variables come from their own files, never from the slot.
        Load(kGlobalFile, KIND_GLOBAL);
        Load(kSystemFile, KIND_SYSTEM);
        m_host.RestoreLoadedState();
    }
    m_readingSlot = false;
    return damaged;
}

void CSaveData::ClearRecords()
{
    m_records = CRecords();
}

uint64_t CSaveData::RecordBytes(const CScriptBlock& block)
{
    // The block, its map, and a node per parameter; names and values beyond the few bytes a
    // string holds in itself counted whole.
    uint64_t bytes = 128;
    for (const auto& param : block.GetParams()) {
        bytes += 96 + param.first.size() + param.second.size();
    }
    return bytes;
}

uint64_t CSaveData::RecordKeptBytes(const CScriptBlock& block)
{
    // A record's field headers, line, count and lengths, and each parameter's two lengths.
    uint64_t bytes = 64 + block.GetTagName().size() + block.GetSourceFile().size();
    for (const auto& param : block.GetParams()) {
        bytes += 8 + param.first.size() + param.second.size();
    }
    return bytes;
}

bool CSaveData::ChargeRecord(const CScriptBlock& block, CKeptCharge& charge)
{
    if (!CMemoryBudget::IsAnyInForce()) {
        charge.Release();
        return false;
    }
    return charge.Take(RecordBytes(block), RecordKeptBytes(block));
}

bool CSaveData::ChargeCopy(const CScriptBlock& block, CKeptCharge& charge)
{
    return CMemoryBudget::IsAnyInForce() && charge.Take(RecordBytes(block), 0);
}

void CSaveData::RecordPageTag(const std::string& layer, const CScriptBlock& block, CKeptCharge charge)
{
    m_records.pageTags[layer].push_back(block);
    if (charge.IsHeld()) {
        m_records.pageCharges[layer].tags.push_back(std::move(charge));
    }
}

void CSaveData::TakePageTags(const std::string& layer, std::vector<CScriptBlock>& blocks,
                             std::vector<CKeptCharge>& charges)
{
    blocks.clear();
    charges.clear();
    blocks.swap(m_records.pageTags[layer]);
    m_records.pageTweenStarts.erase(layer);
    m_records.pageTweenRuns.erase(layer);
    m_records.pageTweenClocks.erase(layer);
    const auto held = m_records.pageCharges.find(layer);
    if (held != m_records.pageCharges.end()) {
        charges.swap(held->second.tags);
    }
}

void CSaveData::RecordTweenStart(const std::string& layer, TWEEN_START start,
                                 std::shared_ptr<const CTweenClock> clock)
{
    const auto page = m_records.pageTags.find(layer);
    const uint32_t at = page != m_records.pageTags.end() ? static_cast<uint32_t>(page->second.size()) : 0;
    TweenStarts& starts = m_records.pageTweenStarts[layer];
    if (start == TWEEN_START_SHOW && !starts.empty() && starts.back().first == at && starts.back().second == start) {
        return;
    }
    starts.emplace_back(at, start);
    std::vector<uint32_t>& runs = m_records.pageTweenRuns[layer];
    runs.resize(starts.size(), 0);
    auto& clocks = m_records.pageTweenClocks[layer];
    clocks.resize(starts.size() - 1);
    clocks.push_back(std::move(clock));
}

void CSaveData::NotePageLaidOut(const std::string& layer, uint32_t now, uint32_t finishes)
{
    const auto starts = m_records.pageTweenStarts.find(layer);
    if (starts == m_records.pageTweenStarts.end()) {
        return;
    }
    std::vector<uint32_t>& runs = m_records.pageTweenRuns[layer];
    auto& clocks = m_records.pageTweenClocks[layer];
    runs.resize(starts->second.size(), 0);
    clocks.resize(starts->second.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const CTweenClock* clock = clocks[i].get();
        if (runs[i] == kTweensFinished) {
            continue;
        }
        if (clock == nullptr || clock->finishes != finishes) {
            runs[i] = kTweensFinished;
        } else if (clock->begun) {
            // A tween ends in the first frame at least its length after the one it began in.
            const uint64_t ran = uint64_t(uint32_t(now - clock->at)) + 1;
            runs[i] = static_cast<uint32_t>(std::min<uint64_t>(ran, kTweensFinished - 1));
        }
    }
}

void CSaveData::DropPageTags(const std::string& layer,
                             const std::function<bool(std::size_t, const CScriptBlock&)>& drop)
{
    const auto starts = m_records.pageTweenStarts.find(layer);
    DropFromPage(m_records.pageTags[layer], starts != m_records.pageTweenStarts.end() ? &starts->second : nullptr,
                 drop);
}

void CSaveData::AppendLayerRecord(const std::string& layer, const CScriptBlock& block, CKeptCharge charge)
{
    std::vector<CScriptBlock>& list = m_records.layerRecords[layer];
    list.push_back(block);
    if (charge.IsHeld()) {
        std::vector<CKeptCharge>& charges = m_records.layerCharges[layer];
        charges.resize(list.size() - 1);
        charges.push_back(std::move(charge));
    }
    StampLayerRecord(layer, block);
}

void CSaveData::SetLayerRecord(const std::string& layer, const CScriptBlock& block)
{
    // A layer made anew over one a record read: that one went.
    if (m_records.layerRecords.count(layer) != 0) {
        KeepGoneLayer(layer);
        m_records.layerReads.erase(layer);
    }
    m_records.layerRecords[layer].assign(1, block);
    m_records.layerCharges.erase(layer);
    m_records.layerStamps[layer].clear();
    StampLayerRecord(layer, block);
}

void CSaveData::EraseLayerRecords(const std::string& layer)
{
    KeepGoneLayer(layer);
    m_records.layerRecords.erase(layer);
    m_records.layerCharges.erase(layer);
    m_records.layerStamps.erase(layer);
    // Whatever read the layer read one that is gone: what is made of the name anew comes after.
    m_records.layerReads.erase(layer);
}

void CSaveData::KeepGoneLayer(const std::string& layer)
{
    const auto read = m_records.layerReads.find(layer);
    if (read == m_records.layerReads.end()) {
        return;
    }
    CGoneLayer gone;
    gone.name = layer;
    gone.end = m_records.nextStamp;
    const auto list = m_records.layerRecords.find(layer);
    if (list != m_records.layerRecords.end()) {
        const std::vector<uint64_t>& stamps = m_records.layerStamps[layer];
        // Records changed from outside their order: no place to keep the picture in.
        if (stamps.size() != list->second.size()) {
            return;
        }
        std::vector<CKeptCharge>& charges = m_records.layerCharges[layer];
        for (std::size_t i = 0; i < list->second.size(); ++i) {
            const CScriptBlock& record = list->second[i];
            // Only these make the picture; what was made after the last read was never read.
            if (stamps[i] >= read->second || (record.GetTagName() != "lyc" && record.GetTagName() != "lyedit")) {
                continue;
            }
            CKeptCharge charge = i < charges.size() ? std::move(charges[i]) : CKeptCharge();
            // Outlives the layer whose memory its block was charged with.
            if (!charge.IsHeld() && ChargeRecord(record, charge)) {
                return;
            }
            gone.records.push_back(record);
            gone.stamps.push_back(stamps[i]);
            if (charge.IsHeld()) {
                gone.charges.resize(gone.records.size() - 1);
                gone.charges.push_back(std::move(charge));
            }
        }
    }
    m_records.goneLayers.push_back(std::move(gone));
    // Those no record reads any more go now and then, at a cost in step with those made since.
    if (m_records.goneLayers.size() > 2 * m_records.goneAtSweep + 16) {
        SweepGoneLayers(m_records);
    }
}

CSaveData::CGoneIndex::CGoneIndex(const std::vector<CGoneLayer>& gone)
{
    for (std::size_t i = 0; i < gone.size(); ++i) {
        m_byName[gone[i].name].emplace_back(gone[i].end, static_cast<int32_t>(i));
    }
}

int32_t CSaveData::CGoneIndex::Find(const std::string& name, uint64_t stamp) const
{
    const auto found = m_byName.find(name);
    if (found == m_byName.end()) {
        return CReplayedRecord::kInTree;
    }
    const auto after =
        std::upper_bound(found->second.begin(), found->second.end(), stamp,
                         [](uint64_t made, const std::pair<uint64_t, int32_t>& gone) { return made < gone.first; });
    return after != found->second.end() ? after->second : CReplayedRecord::kInTree;
}

void CSaveData::SweepGoneLayers(CRecords& records)
{
    const CGoneIndex index(records.goneLayers);
    std::vector<char> read(records.goneLayers.size(), 0);
    std::vector<int32_t> pending;
    const auto follow = [&index, &read, &pending](const CScriptBlock& block, uint64_t stamp) {
        const auto source = block.GetParams().find("src");
        if (source == block.GetParams().end()) {
            return;
        }
        const int32_t gone = index.Find(source->second, stamp);
        if (gone != CReplayedRecord::kInTree && read[static_cast<std::size_t>(gone)] == 0) {
            read[static_cast<std::size_t>(gone)] = 1;
            pending.push_back(gone);
        }
    };
    for (const auto& list : records.layerRecords) {
        const auto stamps = records.layerStamps.find(list.first);
        if (stamps == records.layerStamps.end() || stamps->second.size() != list.second.size()) {
            continue;
        }
        for (std::size_t i = 0; i < list.second.size(); ++i) {
            follow(list.second[i], stamps->second[i]);
        }
    }
    while (!pending.empty()) {
        const CGoneLayer& gone = records.goneLayers[static_cast<std::size_t>(pending.back())];
        pending.pop_back();
        for (std::size_t i = 0; i < gone.records.size(); ++i) {
            follow(gone.records[i], gone.stamps[i]);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.goneLayers.size(); ++i) {
        if (read[i] != 0) {
            if (kept != i) {
                records.goneLayers[kept] = std::move(records.goneLayers[i]);
            }
            ++kept;
        }
    }
    records.goneLayers.resize(kept);
    records.goneAtSweep = kept;
}

bool CSaveData::ListReplay(std::vector<CReplayedRecord>& records) const
{
    records.clear();
    if (!IsLayerOrderKnown(m_records)) {
        return true;
    }
    struct Made {
        uint64_t stamp;
        const CScriptBlock* block;
        int32_t gone;
    };
    std::vector<Made> made;
    for (const auto& list : m_records.layerRecords) {
        const auto stamps = m_records.layerStamps.find(list.first);
        for (std::size_t i = 0; i < list.second.size(); ++i) {
            made.push_back(Made{stamps->second[i], &list.second[i], CReplayedRecord::kInTree});
        }
    }
    for (std::size_t g = 0; g < m_records.goneLayers.size(); ++g) {
        const CGoneLayer& gone = m_records.goneLayers[g];
        for (std::size_t i = 0; i < gone.records.size(); ++i) {
            made.push_back(Made{gone.stamps[i], &gone.records[i], static_cast<int32_t>(g)});
        }
    }
    std::sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.stamp < b.stamp; });
    const CGoneIndex index(m_records.goneLayers);
    records.reserve(made.size());
    for (const Made& record : made) {
        CReplayedRecord replayed;
        replayed.block = *record.block;
        replayed.gone = record.gone;
        const auto source = record.block->GetParams().find("src");
        if (source != record.block->GetParams().end()) {
            replayed.source = index.Find(source->second, record.stamp);
        }
        records.push_back(std::move(replayed));
    }
    return false;
}

void CSaveData::StampLayerRecord(const std::string& layer, const CScriptBlock& block)
{
    std::vector<uint64_t>& stamps = m_records.layerStamps[layer];
    if (stamps.size() + 1 != m_records.layerRecords[layer].size()) {
        return;
    }
    stamps.push_back(m_records.nextStamp++);
    NoteLayerRead(m_records, block, stamps.back());
}

void CSaveData::NoteLayerRead(CRecords& records, const CScriptBlock& block, uint64_t stamp)
{
    const auto source = block.GetParams().find("src");
    if (source == block.GetParams().end()) {
        return;
    }
    uint64_t& read = records.layerReads[source->second];
    read = std::max(read, stamp);
}

bool CSaveData::IsLayerOrderKnown(const CRecords& records)
{
    for (const auto& list : records.layerRecords) {
        const auto stamps = records.layerStamps.find(list.first);
        const std::size_t stamped = stamps != records.layerStamps.end() ? stamps->second.size() : 0;
        if (stamped != list.second.size()) {
            return false;
        }
    }
    return true;
}

std::vector<const CScriptBlock*> CSaveData::LayerRecordsInOrder(const CRecords& records,
                                                               std::vector<uint32_t>* places)
{
    std::vector<const CScriptBlock*> byName;
    std::vector<std::pair<uint64_t, uint32_t>> made;
    for (const auto& list : records.layerRecords) {
        const auto stamps = records.layerStamps.find(list.first);
        for (std::size_t i = 0; i < list.second.size(); ++i) {
            made.emplace_back(stamps->second[i], static_cast<uint32_t>(byName.size()));
            byName.push_back(&list.second[i]);
        }
    }
    std::sort(made.begin(), made.end());
    std::vector<const CScriptBlock*> ordered;
    ordered.reserve(made.size());
    for (const auto& record : made) {
        ordered.push_back(byName[record.second]);
        if (places != nullptr) {
            places->push_back(record.second);
        }
    }
    return ordered;
}

bool CSaveData::ListLayerRecordsInOrder(std::vector<CScriptBlock>& records) const
{
    records.clear();
    if (!IsLayerOrderKnown(m_records)) {
        return true;
    }
    for (const CScriptBlock* record : LayerRecordsInOrder(m_records, nullptr)) {
        records.push_back(*record);
    }
    return false;
}

bool CSaveData::RecordLayerBlock(const CScriptBlock& block, const std::set<std::string>& keys, bool appendWhenNew,
                                 bool charged)
{
    const CScriptBlock::ParamMap& params = block.GetParams();
    const auto id = params.find("id");
    if (id == params.end()) {
        return false;
    }
    std::vector<CScriptBlock>& list = m_records.layerRecords[id->second];
    bool appendAfterRead = false;
    for (auto recorded = list.rbegin(); recorded != list.rend(); ++recorded) {
        if (recorded->GetTagName() != block.GetTagName()) {
            continue;
        }
        bool matches = true;
        for (const std::string& key : keys) {
            const auto mine = recorded->GetParams().find(key);
            const auto theirs = params.find(key);
            if (mine == recorded->GetParams().end() || theirs == params.end() || mine->second != theirs->second) {
                matches = false;
                break;
            }
        }
        if (!matches) {
            continue;
        }
        if (ReadSinceMade(id->second, list.size() - 1 - static_cast<std::size_t>(recorded - list.rbegin()))) {
            appendAfterRead = true;
            break;
        }
        if (!charged) {
            for (const auto& param : params) {
                recorded->GetParams()[param.first] = param.second;
            }
            return false;
        }
        // The merged record is charged whole, in place of what the one it replaces held.
        CScriptBlock merged = *recorded;
        for (const auto& param : params) {
            merged.GetParams()[param.first] = param.second;
        }
        const std::size_t at = list.size() - 1 - static_cast<std::size_t>(recorded - list.rbegin());
        std::vector<CKeptCharge>& charges = m_records.layerCharges[id->second];
        if (charges.size() <= at) {
            charges.resize(at + 1);
        }
        if (ChargeRecord(merged, charges[at])) {
            return true;
        }
        *recorded = std::move(merged);
        return false;
    }
    if (!appendWhenNew && !appendAfterRead) {
        return false;
    }
    CKeptCharge charge;
    if (charged && ChargeRecord(block, charge)) {
        return true;
    }
    AppendLayerRecord(id->second, block, std::move(charge));
    return false;
}

bool CSaveData::ReadSinceMade(const std::string& layer, std::size_t index) const
{
    const auto read = m_records.layerReads.find(layer);
    const auto stamps = m_records.layerStamps.find(layer);
    const auto list = m_records.layerRecords.find(layer);
    return read != m_records.layerReads.end() && stamps != m_records.layerStamps.end() &&
           list != m_records.layerRecords.end() && stamps->second.size() == list->second.size() &&
           index < stamps->second.size() && stamps->second[index] < read->second;
}

void CSaveData::RecordLayerProperties(const CScriptBlock& block, bool appendWhenNew)
{
    RecordLayerBlock(block, std::set<std::string>(), appendWhenNew);
}

void CSaveData::RemoveLayerRecords(const std::string& layer, const std::string& tagName,
                                   const std::map<std::string, std::string>& match, bool all)
{
    std::vector<CScriptBlock>& list = m_records.layerRecords[layer];
    const auto held = m_records.layerCharges.find(layer);
    for (size_t i = list.size(); i > 0; --i) {
        const CScriptBlock& recorded = list[i - 1];
        if (recorded.GetTagName() == tagName && HasParams(recorded.GetParams(), match)) {
            std::vector<uint64_t>& stamps = m_records.layerStamps[layer];
            if (stamps.size() == list.size()) {
                stamps.erase(stamps.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i - 1));
            if (held != m_records.layerCharges.end() && i - 1 < held->second.size()) {
                held->second.erase(held->second.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
            if (!all) {
                return;
            }
        }
    }
}

void CSaveData::RemoveLayerRecords(const std::string& layer, const std::string& tagName, bool all)
{
    RemoveLayerRecords(layer, tagName, std::map<std::string, std::string>(), all);
}

void CSaveData::WriteRecords(CSerializer& archive)
{
    archive.Write(m_records.pageTags, FIELD_PAGE_TAGS);
    archive.Write(m_records.pageTweenStarts, FIELD_PAGE_TWEEN_STARTS);
    archive.Write(m_records.pageTweenRuns, FIELD_PAGE_TWEEN_RUNS);
    archive.Write(m_records.pageStartFonts, FIELD_PAGE_START_FONTS);
    archive.Write(m_records.pageStartProhibit, FIELD_PAGE_START_PROHIBIT);
    archive.Write(m_records.pageProhibit, FIELD_PAGE_PROHIBIT);
    archive.Write(m_records.pageStartIndent, FIELD_PAGE_START_INDENT);
    archive.Write(m_records.pageIndent, FIELD_PAGE_INDENT);
    archive.Write(m_records.layerRecords, FIELD_LAYER_RECORDS);
    // Each record's place among the layer records in name order, in the order play made them.
    if (IsLayerOrderKnown(m_records)) {
        std::vector<uint32_t> order;
        LayerRecordsInOrder(m_records, &order);
        archive.Write(order, FIELD_LAYER_ORDER);
        WriteGoneLayers(archive);
    }
    archive.Write(m_records.soundLoops, FIELD_SOUND_LOOPS);
    archive.Write(m_records.musicLoop, FIELD_MUSIC_LOOP);
    if (m_records.musicLoop) {
        archive.Write(m_records.musicLoopTag, FIELD_MUSIC_LOOP_TAG);
    }
}

void CSaveData::WriteGoneLayers(CSerializer& archive)
{
    SweepGoneLayers(m_records);
    if (m_records.goneLayers.empty()) {
        return;
    }
    // Stamps become places among all the records written, the gone layers' among them.
    std::vector<uint64_t> made;
    for (const auto& stamps : m_records.layerStamps) {
        made.insert(made.end(), stamps.second.begin(), stamps.second.end());
    }
    for (const CGoneLayer& gone : m_records.goneLayers) {
        made.insert(made.end(), gone.stamps.begin(), gone.stamps.end());
    }
    std::sort(made.begin(), made.end());
    const auto place = [&made](uint64_t stamp) {
        return static_cast<uint32_t>(std::lower_bound(made.begin(), made.end(), stamp) - made.begin());
    };
    std::vector<CGoneLayerField> fields(m_records.goneLayers.size());
    for (std::size_t g = 0; g < fields.size(); ++g) {
        const CGoneLayer& gone = m_records.goneLayers[g];
        fields[g].name = gone.name;
        fields[g].records = gone.records;
        for (const uint64_t stamp : gone.stamps) {
            fields[g].places.push_back(place(stamp));
        }
        fields[g].end = place(gone.end);
    }
    archive.Write(fields, FIELD_GONE_LAYERS);
}

bool CSaveData::ReadRecords(CSerializer& archive, CRecords& records)
{
    bool damaged = ReadPresentField(archive, records.pageTags, FIELD_PAGE_TAGS);
    damaged = ReadPresentField(archive, records.pageStartFonts, FIELD_PAGE_START_FONTS) || damaged;
    damaged = ReadPresentField(archive, records.pageStartProhibit, FIELD_PAGE_START_PROHIBIT) || damaged;
    damaged = ReadPresentField(archive, records.pageProhibit, FIELD_PAGE_PROHIBIT) || damaged;
    damaged = ReadPresentField(archive, records.pageStartIndent, FIELD_PAGE_START_INDENT) || damaged;
    damaged = ReadPresentField(archive, records.pageIndent, FIELD_PAGE_INDENT) || damaged;
    damaged = ReadPresentField(archive, records.layerRecords, FIELD_LAYER_RECORDS) || damaged;
    damaged = ReadPresentField(archive, records.soundLoops, FIELD_SOUND_LOOPS) || damaged;
    damaged = ReadPresentField(archive, records.musicLoop, FIELD_MUSIC_LOOP) || damaged;
    damaged = ReadPresentField(archive, records.musicLoopTag, FIELD_MUSIC_LOOP_TAG) || damaged;
    damaged = ReadPresentField(archive, records.pageTweenStarts, FIELD_PAGE_TWEEN_STARTS) || damaged;
    for (const auto& layer : records.pageTweenStarts) {
        const auto page = records.pageTags.find(layer.first);
        const std::size_t count = page != records.pageTags.end() ? page->second.size() : 0;
        uint32_t before = 0;
        for (const auto& start : layer.second) {
            if (start.first > count || start.first < before || start.second > TWEEN_START_SHOW) {
                return true;
            }
            before = start.first;
        }
    }
    // No more pages than those with starts, no more runs than starts; the others ran whole.
    if (!archive.BeginReadField(FIELD_PAGE_TWEEN_RUNS, false) &&
        archive.Read(records.pageTweenRuns, FIELD_PAGE_TWEEN_RUNS,
                     static_cast<uint32_t>(records.pageTweenStarts.size()))) {
        return true;
    }
    for (auto& runs : records.pageTweenRuns) {
        const auto starts = records.pageTweenStarts.find(runs.first);
        const std::size_t count = starts != records.pageTweenStarts.end() ? starts->second.size() : 0;
        if (runs.second.size() > count) {
            return true;
        }
        runs.second.resize(count, 0);
    }
    if (damaged || ReadLayerOrder(archive, records)) {
        return true;
    }
    // The engine never keeps a deeper stack of fonts: a slot written before it had the bound
    // loads with the stack play would have kept.
    for (auto& stack : records.pageStartFonts) {
        CFontProperty::KeepNewest(stack.second);
    }
    return damaged;
}

bool CSaveData::ReadLayerOrder(CSerializer& archive, CRecords& records)
{
    uint64_t total = 0;
    for (const auto& list : records.layerRecords) {
        total += list.second.size();
    }
    // Without the field, the records come back as a slot without it replays them.
    std::vector<uint32_t> order;
    if (archive.BeginReadField(FIELD_LAYER_ORDER, false)) {
        for (uint64_t i = 0; i < total; ++i) {
            order.push_back(static_cast<uint32_t>(i));
        }
    } else if (total > UINT32_MAX || archive.Read(order, FIELD_LAYER_ORDER, static_cast<uint32_t>(total)) ||
               order.size() != total) {
        return true;
    }
    // Each record once: the stamp of the record at each flattened place.
    std::vector<uint64_t> stampAt(order.size(), UINT64_MAX);
    for (std::size_t made = 0; made < order.size(); ++made) {
        if (order[made] >= stampAt.size() || stampAt[order[made]] != UINT64_MAX) {
            return true;
        }
        stampAt[order[made]] = made;
    }
    if (ReadGoneLayers(archive, records, stampAt)) {
        return true;
    }
    std::size_t place = 0;
    for (const auto& list : records.layerRecords) {
        std::vector<uint64_t>& stamps = records.layerStamps[list.first];
        stamps.assign(stampAt.begin() + static_cast<std::ptrdiff_t>(place),
                      stampAt.begin() + static_cast<std::ptrdiff_t>(place + list.second.size()));
        place += list.second.size();
    }
    // What each record read is known again: a layer of the tree that a record read since it was
    // made goes on to be kept when it goes. A read of a gone layer is not one of the tree's.
    const CGoneIndex index(records.goneLayers);
    const auto note = [&records, &index](const CScriptBlock& block, uint64_t stamp) {
        const auto source = block.GetParams().find("src");
        if (source != block.GetParams().end() && index.Find(source->second, stamp) == CReplayedRecord::kInTree) {
            NoteLayerRead(records, block, stamp);
        }
    };
    for (const auto& list : records.layerRecords) {
        const std::vector<uint64_t>& stamps = records.layerStamps[list.first];
        for (std::size_t i = 0; i < list.second.size(); ++i) {
            note(list.second[i], stamps[i]);
        }
    }
    for (const CGoneLayer& gone : records.goneLayers) {
        for (std::size_t i = 0; i < gone.records.size(); ++i) {
            note(gone.records[i], gone.stamps[i]);
        }
    }
    records.goneAtSweep = records.goneLayers.size();
    return false;
}

bool CSaveData::ReadGoneLayers(CSerializer& archive, CRecords& records, std::vector<uint64_t>& liveStamps)
{
    const uint64_t live = liveStamps.size();
    std::vector<CGoneLayerField> fields;
    if (archive.BeginReadField(FIELD_GONE_LAYERS, false)) {
        records.nextStamp = live;
        return false;
    }
    if (archive.Read(fields, FIELD_GONE_LAYERS)) {
        return true;
    }
    uint64_t total = live;
    for (const CGoneLayerField& field : fields) {
        if (!field.complete || field.places.size() != field.records.size()) {
            return true;
        }
        total += field.records.size();
    }
    if (total > UINT32_MAX) {
        return true;
    }
    // Each place once, each gone layer's records in the order made, and its end after them.
    std::vector<char> taken(total, 0);
    for (const CGoneLayerField& field : fields) {
        uint64_t next = 0;
        for (std::size_t i = 0; i < field.records.size(); ++i) {
            const CScriptBlock& record = field.records[i];
            const uint32_t place = field.places[i];
            const auto id = record.GetParams().find("id");
            if (place < next || place >= total || taken[place] != 0 || id == record.GetParams().end() ||
                id->second != field.name || (record.GetTagName() != "lyc" && record.GetTagName() != "lyedit")) {
                return true;
            }
            taken[place] = 1;
            next = uint64_t(place) + 1;
        }
        if (field.end < next || field.end > total) {
            return true;
        }
    }
    // The tree's records take the places left, in the order play made them.
    std::vector<uint64_t> left;
    left.reserve(live);
    for (uint64_t place = 0; place < total; ++place) {
        if (taken[place] == 0) {
            left.push_back(place);
        }
    }
    for (uint64_t& stamp : liveStamps) {
        stamp = left[stamp];
    }
    for (CGoneLayerField& field : fields) {
        CGoneLayer gone;
        gone.name = std::move(field.name);
        gone.records = std::move(field.records);
        gone.stamps.assign(field.places.begin(), field.places.end());
        gone.end = field.end;
        records.goneLayers.push_back(std::move(gone));
    }
    std::stable_sort(records.goneLayers.begin(), records.goneLayers.end(),
                     [](const CGoneLayer& a, const CGoneLayer& b) { return a.end < b.end; });
    records.nextStamp = total;
    return false;
}

ISaveDataHost::BlockList CSaveData::ListBlocks(const CRecords& records)
{
    ISaveDataHost::BlockList blocks;
    for (const BlockListMap* lists : {&records.pageTags, &records.layerRecords}) {
        for (const auto& list : *lists) {
            for (const CScriptBlock& block : list.second) {
                blocks.push_back(&block);
            }
        }
    }
    for (const CGoneLayer& gone : records.goneLayers) {
        for (const CScriptBlock& block : gone.records) {
            blocks.push_back(&block);
        }
    }
    for (const BlockMap* map : {&records.pageStartProhibit, &records.pageProhibit, &records.pageStartIndent,
                                &records.pageIndent, &records.soundLoops}) {
        for (const auto& entry : *map) {
            blocks.push_back(&entry.second);
        }
    }
    blocks.push_back(&records.musicLoopTag);
    return blocks;
}

ISaveDataHost::BlockList CSaveData::ListLayerBlocks(const CRecords& records)
{
    ISaveDataHost::BlockList blocks;
    for (const auto& list : records.layerRecords) {
        for (const CScriptBlock& block : list.second) {
            blocks.push_back(&block);
        }
    }
    return blocks;
}

bool CSaveData::HoldsMalformedBlock(const ISaveDataHost::BlockList& blocks)
{
    for (const CScriptBlock* block : blocks) {
        for (const auto& param : block->GetParams()) {
            if (!CScriptBlock::IsParameterName(param.first)) {
                return true;
            }
        }
    }
    return false;
}

void CSaveData::DropRefusedRecords(CRecords& records)
{
    const auto dropFromLists = [this, &records](BlockListMap& lists, ISaveDataHost::RECORD_KIND kind) {
        for (auto& list : lists) {
            // The page's tween starts stay where they stood among the blocks that are kept.
            const auto starts = records.pageTweenStarts.find(list.first);
            TweenStarts* kept =
                &lists == &records.pageTags && starts != records.pageTweenStarts.end() ? &starts->second : nullptr;
            DropFromPage(list.second, kept, [this, kind](std::size_t, const CScriptBlock& block) {
                return !m_host.MayKeepRecord(kind, block);
            });
        }
    };
    const auto dropFromMap = [this](BlockMap& map, ISaveDataHost::RECORD_KIND kind) {
        for (auto entry = map.begin(); entry != map.end();) {
            entry = m_host.MayKeepRecord(kind, entry->second) ? std::next(entry) : map.erase(entry);
        }
    };
    dropFromLists(records.pageTags, ISaveDataHost::RECORD_PAGE);
    dropFromMap(records.pageStartProhibit, ISaveDataHost::RECORD_PAGE_START_PROHIBIT);
    dropFromMap(records.pageProhibit, ISaveDataHost::RECORD_PAGE_START_PROHIBIT);
    dropFromMap(records.pageStartIndent, ISaveDataHost::RECORD_PAGE_START_INDENT);
    dropFromMap(records.pageIndent, ISaveDataHost::RECORD_PAGE_START_INDENT);
    for (auto& list : records.layerRecords) {
        // Each record that stays keeps its stamp.
        std::vector<uint64_t>& stamps = records.layerStamps[list.first];
        std::size_t kept = 0;
        DropFromPage(list.second, nullptr, [this, &stamps, &kept](std::size_t i, const CScriptBlock& block) {
            const bool drop = !m_host.MayKeepRecord(ISaveDataHost::RECORD_LAYER, block);
            if (!drop && i < stamps.size()) {
                stamps[kept++] = stamps[i];
            }
            return drop;
        });
        stamps.resize(std::min(kept, stamps.size()));
    }
    for (CGoneLayer& gone : records.goneLayers) {
        std::size_t kept = 0;
        DropFromPage(gone.records, nullptr, [this, &gone, &kept](std::size_t i, const CScriptBlock& block) {
            const bool drop = !m_host.MayKeepRecord(ISaveDataHost::RECORD_LAYER, block);
            if (!drop) {
                gone.stamps[kept++] = gone.stamps[i];
            }
            return drop;
        });
        gone.stamps.resize(kept);
    }
    dropFromMap(records.soundLoops, ISaveDataHost::RECORD_SOUND_LOOP);
    if (!m_host.MayKeepRecord(ISaveDataHost::RECORD_MUSIC_LOOP, records.musicLoopTag)) {
        records.musicLoop = false;
        records.musicLoopTag = CScriptBlock();
    }
}

bool CSaveData::ReadGlobalData(CSerializer& archive, const std::string& name, bool apply)
{
    // Both fields are checked before either is applied, so damaged data changes nothing.
    const bool readPresent = !archive.BeginReadField(FIELD_ALREADY_READ, false);
    ISaveDataHost::ReadMap alreadyRead;
    std::unordered_map<std::string, std::string> variables;
    if (ReadPresentField(archive, alreadyRead, FIELD_ALREADY_READ) ||
        ReadPresentField(archive, variables, FIELD_GLOBAL_VARIABLES) || archive.IsDamaged()) {
        return true;
    }
    if (!apply) {
        return false;
    }
    if (readPresent) {
        m_host.GetAlreadyRead() = std::move(alreadyRead);
    }
    ApplyVariables(archive, FIELD_GLOBAL_VARIABLES, CVordaneVariables::kGlobalPrefix, name);
    return false;
}

bool CSaveData::ReadSystemData(CSerializer& archive, const std::string& name, bool apply)
{
    std::unordered_map<std::string, std::string> variables;
    if (ReadPresentField(archive, variables, FIELD_SYSTEM_VARIABLES) || archive.IsDamaged()) {
        return true;
    }
    if (!apply) {
        return false;
    }
    ApplyVariables(archive, FIELD_SYSTEM_VARIABLES, CVordaneVariables::kSystemPrefix, name);
    return false;
}

void CSaveData::ApplyVariables(CSerializer& archive, int32_t id, const std::string& prefix, const std::string& name)
{
    std::vector<std::string> leftOut;
    m_host.GetVariables().LoadPrefixed(&archive, id, prefix, leftOut);
    if (leftOut.empty()) {
        return;
    }
    std::sort(leftOut.begin(), leftOut.end());
    std::string names;
    for (const std::string& variable : leftOut) {
        names += names.empty() ? "" : " ";
        names += variable;
    }
    m_host.LogMessage(2, GameText(kOtherPrefix) + name + " name:" + names);
}

std::string CSaveData::GetSaveDirectory()
{
    return FolderSetting("SaveDataPath");
}

bool CSaveData::ReadWholeFile(const std::string& name, std::shared_ptr<CMemory>& bytes, bool& opened)
{
    opened = false;
    if (platform::LeavesDirectory(name)) {
        LogFailure(kNameRefused, name);
        return true;
    }
    // A missing file or save directory is the normal first start: no message.
    const std::string path = platform::ResolvePathInside(GetSaveDirectory(), name);
    if (path.empty()) {
        return true;
    }
    CFile file;
    if (file.OpenSaveFile(path)) {
        return true;
    }
    opened = true;
    // -1 stands for a file too large for the 32-bit sizes of the buffers.
    const int32_t size = file.GetSize();
    if (size < 0 || size > kMaxFileSize) {
        LogFailure(kTooLargeToRead, name);
        return true;
    }
    if (size < kHeaderSize) {
        LogFailure(kDamaged, name);
        return true;
    }
    bytes = std::make_shared<CMemory>(size);
    if (bytes->GetData() == nullptr ||
        file.Read(bytes->GetData(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
        LogFailure(kDamaged, name);
        return true;
    }
    return false;
}

void CSaveData::CallHook(ISaveDataHost::HOOK hook, const std::string& name)
{
    std::string& function = m_host.GetHookName(hook);
    if (function.empty()) {
        return;
    }
    std::string error;
    if (m_host.CallLuaFunction(hook, function, {{"file", name}}, error)) {
        const char* label = LuaHookName(hook == ISaveDataHost::HOOK_ON_SAVE ? LUA_HOOK_SAVE : LUA_HOOK_LOAD);
        m_host.LogMessage(1, std::string("[Lua] ") + label + " " + function + ": " + error);
        function.clear();
    }
}

void CSaveData::LogFailure(const char* utf8Message, const std::string& name)
{
    m_host.LogMessage(1, platform::Utf8ToGameText(utf8Message, m_host.GetVariables().GetCharsetKind()) + name);
}

} // namespace vordane
