#include "projects/vordane/save/CSlotSeal.h"

#include <algorithm>
#include <cstring>

#include "classes/common/pack/GameNames.h"
#include "classes/native/system/SystemHelpers.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Folder.h"
#include "platform/os/PathInside.h"
#include "projects/vordane/save/CSaveData.h"

namespace vordane {

namespace {

// A seal file: these four bytes, then the code.
const char kSealMagic[4] = {'V', 'S', 'L', '1'};
const size_t kSealBytes = sizeof kSealMagic + platform::kMacBytes;
// What the code is of, before the name and the bytes: nothing else the key ever codes can be
// taken for a slot's seal.
const char kDomain[] = "vordane slot seal\n";
// A guest's seal: of the same size, its own four bytes and its own domain.
const char kGuestMagic[4] = {'V', 'S', 'G', '1'};
const char kGuestDomain[] = "vordane guest file\n";
// A guest's mark of a name whose file is being made: coded for the name alone, under a domain of
// its own, so that it never holds for any bytes.
const char kPendingDomain[] = "vordane guest file to be made\n";

// A guest makes slots and pictures alone: what begins as neither ("BOW", the PNG signature) is none
// of its files, whatever seal stands beside it.
const char kSlotStart[3] = {'B', 'O', 'W'};
const char kPictureStart[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

bool BeginsAsAGuestsFile(const std::string& head)
{
    return (head.size() >= sizeof kSlotStart && std::memcmp(head.data(), kSlotStart, sizeof kSlotStart) == 0) ||
        (head.size() >= sizeof kPictureStart && std::memcmp(head.data(), kPictureStart, sizeof kPictureStart) == 0);
}

// The run's key of guests' seals where the player has none, drawn at its first need: every engine
// of the process seals with it and the game's reads know what a guest made by it.
struct RunKey {
    bool made = false;
    platform::MacKey key{};
};

RunKey& TheRunKey()
{
    static RunKey runKey;
    return runKey;
}

const char* const kNoKey = "プレイヤーの鍵を用意できないため、セーブデータに印を付けられません。"
                           "すべてのセーブデータを他所から来たものとして読み込みます。 folder:";
const char* const kKeyInsideGame = "プレイヤーの鍵のフォルダがゲームかセーブのフォルダの中にあるため、使いません。 folder:";
const char* const kKeyMade = "プレイヤーの鍵がなかったため、新しく作りました。 file:";
const char* const kKeyTakenOver = "以前の名前にあったプレイヤーの鍵を写して使います。 file:";
const char* const kFormerKeyWritten = "以前のエンジンも同じ鍵を使えるよう、以前の名前にも書きました。 file:";
const char* const kFormerKeyFailed = "以前の名前に鍵を書けませんでした。以前のエンジンは別の鍵を作ります。 file:";
const char* const kKeyRemade = "プレイヤーの鍵が読めないか壊れていたため、新しく作りました。"
                               "これまでのセーブデータは他所から来たものとして読み込みます。 file:";
const char* const kKeySetAside =
    "プレイヤーの鍵が他のアカウントからも読み書きできる状態だったため、別の名前で残して新しく作りました。"
    "これまでのセーブデータは他所から来たものとして読み込みます。 file:";
const char* const kNoHome = "ホームのフォルダが見つからず、プレイヤーの鍵を置けないため、スロットに印を付けません。"
                            "どのスロットも他所から来たものとして遊びます。";
const char* const kSealFailed = "セーブデータの印を書き込めませんでした。次に読み込むときは他所から来たものとして扱います。 file:";
const char* const kSealPlaceSetAside = "セーブデータの印の場所にあったファイルではないものを別の名前で残しました file:";
const char* const kUnreadableSealSetAside =
    "セーブデータの印の場所にあった読み込めないファイルを別の名前で残しました file:";
// Names tried for what stands in a seal's place: "<name>.seal.unknown", then ".unknown2" and on.
const char* const kSetAsideSuffix = ".unknown";

} // namespace

CSlotSeal::CSlotSeal(std::function<void(int32_t, const std::string&)> log) : m_log(std::move(log)) {}

const char* CSlotSeal::Reason(VERDICT verdict)
{
    switch (verdict) {
    case SEAL_MISSING:
        return "この環境で保存した印がありません";
    case SEAL_WRONG:
        return "印がこのプレイヤーのものと一致しません";
    case SEAL_NO_KEY:
        return "プレイヤーの鍵を用意できません（鍵のフォルダがないか、書き込めません）";
    case SEAL_GUEST:
        return "他所から来たスロットを遊ぶ間に保存したものです";
    default:
        return "";
    }
}

CSlotSeal::KEY_FOLDER CSlotSeal::FindKeyFolder(std::string& folder)
{
    folder = FolderSetting("PlayerDataPath");
    if (folder.empty()) {
        return KEY_FOLDER_NO_HOME;
    }
    // The key must be out of reach of every name a game or its slots give.
    for (const char* setting : {"GameDataPath", "SaveDataPath"}) {
        const std::string directory = FolderSetting(setting);
        if (!directory.empty() && platform::StaysInside(directory, folder)) {
            return KEY_FOLDER_INSIDE_GAME;
        }
    }
    return KEY_FOLDER_USABLE;
}

bool CSlotSeal::TakeKey()
{
    if (m_state != KEY_UNKNOWN) {
        return m_state != KEY_HELD;
    }
    m_state = KEY_NONE;
    std::string folder;
    switch (FindKeyFolder(folder)) {
    case KEY_FOLDER_NO_HOME:
        // No home folder was found for the player's data: told once, as every slot then plays as a
        // stranger's.
        m_log(1, kNoHome);
        return true;
    case KEY_FOLDER_INSIDE_GAME:
        m_log(1, std::string(kKeyInsideGame) + folder);
        return true;
    default:
        break;
    }
    std::string aside;
    platform::FORMER_KEY former = platform::FORMER_KEY_UNTOUCHED;
    switch (platform::LoadOrMakeKey(folder, kKeyFile, m_key, &aside, kFormerKeyFile, &former)) {
    case platform::KEY_READ:
        break;
    case platform::KEY_TAKEN_OVER:
        m_log(2, std::string(kKeyTakenOver) + folder + "/" + kFormerKeyFile + "->" + kKeyFile);
        break;
    case platform::KEY_MADE:
        m_log(2, std::string(kKeyMade) + folder + "/" + kKeyFile);
        break;
    case platform::KEY_REMADE:
        m_log(1, std::string(kKeyRemade) + folder + "/" + kKeyFile);
        break;
    case platform::KEY_SET_ASIDE:
        m_log(1, std::string(kKeySetAside) + folder + "/" + kKeyFile + "->" + aside);
        break;
    default:
        m_log(1, std::string(kNoKey) + folder);
        return true;
    }
    // A game that ships an earlier engine reads the former name alone: without the key there it would
    // make another, and the slots it seals would be a stranger's here. Missing it loses nothing now.
    if (former == platform::FORMER_KEY_WRITTEN || former == platform::FORMER_KEY_FAILED) {
        m_log(2,
              std::string(former == platform::FORMER_KEY_WRITTEN ? kFormerKeyWritten : kFormerKeyFailed) + folder +
                  "/" + kFormerKeyFile);
    }
    m_state = KEY_HELD;
    return false;
}

std::string CSlotSeal::FoundName(const std::string& name)
{
    const std::string directory = FolderSetting("SaveDataPath");
    const std::string path = platform::ResolvePathInside(directory, name);
    if (!directory.empty() && path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
        path[directory.size()] == '/') {
        return path.substr(directory.size() + 1);
    }
    std::string plain = name;
    for (char& c : plain) {
        if (c == '\\') {
            c = '/';
        }
    }
    return plain;
}

bool CSlotSeal::Code(const std::string& name, std::initializer_list<std::string_view> pieces,
                     platform::Mac& code) const
{
    return CodeUnder(m_key, std::string_view(kDomain, sizeof kDomain - 1), FoundName(name), pieces, code);
}

bool CSlotSeal::CodeUnder(const platform::MacKey& key, std::string_view domain, const std::string& name,
                          std::initializer_list<std::string_view> pieces, platform::Mac& code)
{
    platform::KeyedMac mac(key);
    mac.Add(domain);
    const uint32_t length = static_cast<uint32_t>(name.size());
    const char framed[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    mac.Add(std::string_view(framed, sizeof framed));
    mac.Add(name);
    for (const std::string_view& piece : pieces) {
        mac.Add(piece);
    }
    return mac.Finish(code);
}

bool CSlotSeal::Seal(const std::string& name, std::initializer_list<std::string_view> pieces)
{
    if (TakeKey()) {
        Remove(name);
        return true;
    }
    platform::Mac code{};
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (Code(name, pieces, code) || directory.empty() ||
        OpenFilePlace(directory, name + kSuffix, true, place) != platform::FOLDER_OPENED ||
        SetAsideNonFile(place, name) ||
        platform::WriteFileAtomically(place,
                                      {std::string_view(kSealMagic, sizeof kSealMagic),
                                       std::string_view(reinterpret_cast<const char*>(code.data()), code.size())},
                                      platform::WRITE_SEAL)) {
        m_log(1, std::string(kSealFailed) + name);
        Remove(name);
        return true;
    }
    return false;
}

bool CSlotSeal::SetAsideNonFile(const platform::FilePlace& place, const std::string& name)
{
    std::string head;
    int64_t size = -1;
    const platform::ENTRY_KIND kind = platform::InspectPlace(place, 0, head, &size);
    // A seal the engine cannot read (a zip unpacks mode 000) would leave the slot a stranger's.
    const bool unreadable = kind == platform::ENTRY_FILE && size < 0;
    if (kind == platform::ENTRY_MISSING || (kind == platform::ENTRY_FILE && !unreadable)) {
        return false;
    }
    std::string aside;
    if (platform::RenameAsideAt(place, kSetAsideSuffix, aside)) {
        return true;
    }
    m_log(2, std::string(unreadable ? kUnreadableSealSetAside : kSealPlaceSetAside) + name + kSuffix + "->" + aside);
    return false;
}

void CSlotSeal::Remove(const std::string& name)
{
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (!directory.empty() && OpenFilePlace(directory, name + kSuffix, false, place) == platform::FOLDER_OPENED) {
        std::string head;
        if (platform::InspectPlace(place, 0, head) != platform::ENTRY_MISSING) {
            platform::RemoveFileAt(place, platform::WRITE_SEAL);
        }
    }
}

bool CSlotSeal::ReadSeal(const std::string& name, platform::Mac& mac, bool* guest)
{
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (directory.empty() || OpenFilePlace(directory, name + kSuffix, false, place) != platform::FOLDER_OPENED) {
        return true;
    }
    std::string head;
    int64_t size = -1;
    if (platform::InspectPlace(place, kSealBytes + 1, head, &size) != platform::ENTRY_FILE ||
        size != static_cast<int64_t>(kSealBytes) || head.size() != kSealBytes) {
        return true;
    }
    if (std::memcmp(head.data(), kSealMagic, sizeof kSealMagic) != 0) {
        if (guest != nullptr) {
            *guest = std::memcmp(head.data(), kGuestMagic, sizeof kGuestMagic) == 0;
        }
        return true;
    }
    std::memcpy(mac.data(), head.data() + sizeof kSealMagic, mac.size());
    return false;
}

CSlotSeal::VERDICT CSlotSeal::Check(const std::string& name, std::string_view bytes)
{
    // Without a key no slot could have been sealed here: that, not a missing seal, is the reason.
    if (TakeKey()) {
        return SEAL_NO_KEY;
    }
    platform::Mac stored{};
    bool guest = false;
    if (ReadSeal(name, stored, &guest)) {
        return guest ? SEAL_GUEST : SEAL_MISSING;
    }
    platform::Mac code{};
    return !Code(name, {bytes}, code) && platform::MacEquals(stored, code) ? SEAL_HOLDS : SEAL_WRONG;
}

const platform::MacKey* CSlotSeal::GuestKey()
{
    if (!TakeKey()) {
        return &m_key;
    }
    RunKey& run = TheRunKey();
    if (!run.made) {
        // Without randomness there is no key of the run: a key anybody could code with would let
        // any seal pass, so nothing is then made or written over as a guest's.
        run.made = !platform::FillRandom(run.key.data(), run.key.size());
    }
    return run.made ? &run.key : nullptr;
}

void CSlotSeal::ForgetRunKey()
{
    TheRunKey() = RunKey();
}

bool CSlotSeal::GuestCode(const platform::MacKey& key, const std::string& leaf,
                          std::initializer_list<std::string_view> pieces, platform::Mac& code)
{
    return CodeUnder(key, std::string_view(kGuestDomain, sizeof kGuestDomain - 1), leaf, pieces, code);
}

bool CSlotSeal::PendingCode(const platform::MacKey& key, const std::string& leaf, platform::Mac& code)
{
    return CodeUnder(key, std::string_view(kPendingDomain, sizeof kPendingDomain - 1), leaf, {}, code);
}

bool CSlotSeal::WriteGuestSeal(int folder, const std::string& leaf, const platform::Mac& code)
{
    const platform::FilePlace sealPlace = platform::PlaceBeside(folder, leaf + kSuffix);
    return !sealPlace.IsOpen() ||
        platform::WriteFileAtomically(
               sealPlace,
               {std::string_view(kGuestMagic, sizeof kGuestMagic),
                std::string_view(reinterpret_cast<const char*>(code.data()), code.size())},
               platform::WRITE_SEAL);
}

bool CSlotSeal::MarkGuestFile(int folder, const std::string& leaf)
{
    // Whatever seal stood beside the missing file (a stale one, or a forged one a zip brought) is
    // replaced: only a mark coded here may stand for the guest's.
    const platform::MacKey* key = GuestKey();
    platform::Mac code{};
    return key == nullptr || PendingCode(*key, leaf, code) || WriteGuestSeal(folder, leaf, code);
}

bool CSlotSeal::SealGuestFile(const platform::FilePlace& place, std::initializer_list<std::string_view> pieces)
{
    const platform::MacKey* key = place.IsOpen() ? GuestKey() : nullptr;
    platform::Mac code{};
    if (key == nullptr || GuestCode(*key, place.leaf, pieces, code) ||
        WriteGuestSeal(place.folder.GetDescriptor(), place.leaf, code)) {
        m_log(1, std::string(kSealFailed) + place.leaf);
        return true;
    }
    return false;
}

bool CSlotSeal::HasGuestMark(int folder, const std::string& leaf)
{
    std::string head;
    int64_t size = -1;
    return platform::InspectAt(folder, leaf + kSuffix, sizeof kGuestMagic, head, &size) == platform::ENTRY_FILE &&
        size == static_cast<int64_t>(kSealBytes) && head.size() == sizeof kGuestMagic &&
        std::memcmp(head.data(), kGuestMagic, sizeof kGuestMagic) == 0;
}

bool CSlotSeal::ReadGuestSeal(int folder, const std::string& leaf, platform::Mac& stored)
{
    std::string seal;
    int64_t size = -1;
    if (platform::InspectAt(folder, leaf + kSuffix, kSealBytes + 1, seal, &size) != platform::ENTRY_FILE ||
        size != static_cast<int64_t>(kSealBytes) || seal.size() != kSealBytes ||
        std::memcmp(seal.data(), kGuestMagic, sizeof kGuestMagic) != 0) {
        return true;
    }
    std::memcpy(stored.data(), seal.data() + sizeof kGuestMagic, stored.size());
    return false;
}

bool CSlotSeal::ReadGuestFile(int folder, const std::string& leaf, std::string& bytes)
{
    // Its size first: a larger file is nobody's and is not read at all.
    std::string head;
    int64_t size = -1;
    if (platform::InspectAt(folder, leaf, 0, head, &size) != platform::ENTRY_FILE || size < 0 || size > kMaxGuestFile) {
        return true;
    }
    return platform::InspectAt(folder, leaf, static_cast<size_t>(size) + 1, bytes, &size) != platform::ENTRY_FILE ||
        size < 0 || size > kMaxGuestFile || bytes.size() != static_cast<size_t>(size);
}

bool CSlotSeal::IsGuestsFile(int folder, const std::string& leaf)
{
    platform::Mac stored{};
    if (ReadGuestSeal(folder, leaf, stored)) {
        return false;
    }
    // The keys a guest's seal of this player's can be coded under: the player's, read as it stands
    // (nothing is made for a read of the game's), and the run's, where the player had none to use.
    platform::MacKey keys[2] = {};
    size_t count = 0;
    std::string keyFolder;
    if (FindKeyFolder(keyFolder) == KEY_FOLDER_USABLE &&
        !platform::ReadKeyAsItStands(keyFolder, kKeyFile, keys[count], kFormerKeyFile)) {
        ++count;
    }
    if (TheRunKey().made) {
        keys[count++] = TheRunKey().key;
    }
    platform::Mac code{};
    for (size_t i = 0; i < count; ++i) {
        if (!PendingCode(keys[i], leaf, code) && platform::MacEquals(stored, code)) {
            return true;
        }
    }
    // Only a file of the kinds a guest makes is coded: a seal brought beside the game's pack or a
    // data file costs a look at its first bytes, not a read of it at every open.
    std::string head;
    std::string bytes;
    if (count == 0 || platform::InspectAt(folder, leaf, sizeof kPictureStart, head) != platform::ENTRY_FILE ||
        !BeginsAsAGuestsFile(head) || ReadGuestFile(folder, leaf, bytes)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (!GuestCode(keys[i], leaf, {bytes}, code) && platform::MacEquals(stored, code)) {
            return true;
        }
    }
    return false;
}

void CSlotSeal::RemoveGuestMark(const platform::FilePlace& place)
{
    if (place.IsOpen() && HasGuestMark(place.folder.GetDescriptor(), place.leaf)) {
        platform::RemoveFileAt(platform::PlaceBeside(place, place.leaf + kSuffix), platform::WRITE_SEAL);
    }
}

bool CSlotSeal::HoldsGuestSeal(int folder, const std::string& leaf)
{
    platform::Mac stored{};
    const platform::MacKey* key = nullptr;
    if (ReadGuestSeal(folder, leaf, stored) || (key = GuestKey()) == nullptr) {
        return false;
    }
    // Marked for its name alone: the guest's write there did not end (the program ended between
    // the file and its seal), and what stands there is still the guest's.
    platform::Mac code{};
    if (!PendingCode(*key, leaf, code) && platform::MacEquals(stored, code)) {
        return true;
    }
    std::string bytes;
    return !ReadGuestFile(folder, leaf, bytes) && !GuestCode(*key, leaf, {bytes}, code) &&
        platform::MacEquals(stored, code);
}

bool CSlotSeal::Holds(const std::string& name)
{
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (directory.empty() || OpenFilePlace(directory, name, false, place) != platform::FOLDER_OPENED) {
        return false;
    }
    // Without a seal beside it nothing is the player's own, whatever the key: it is not taken for that.
    platform::Mac stored{};
    if (ReadSeal(name, stored)) {
        return false;
    }
    // A slot is never larger than a save file may be; a larger file is nobody's slot.
    const size_t largest = static_cast<size_t>(CSaveData::kMaxFileSize);
    std::string bytes;
    int64_t size = -1;
    if (platform::InspectPlace(place, largest + 1, bytes, &size) != platform::ENTRY_FILE || size < 0 ||
        bytes.size() != static_cast<size_t>(size) || bytes.size() > largest) {
        return false;
    }
    return Check(name, bytes) == SEAL_HOLDS;
}

} // namespace vordane
