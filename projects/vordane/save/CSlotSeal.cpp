#include "projects/vordane/save/CSlotSeal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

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

const char* const kNoKey = "プレイヤーの鍵を用意できないため、セーブデータに印を付けられません。"
                           "すべてのセーブデータを他所から来たものとして読み込みます。 folder:";
const char* const kKeyInsideGame = "プレイヤーの鍵のフォルダがゲームかセーブのフォルダの中にあるため、使いません。 folder:";
const char* const kKeyMade = "プレイヤーの鍵がなかったため、新しく作りました。 file:";
const char* const kKeyRemade = "プレイヤーの鍵が読めないか壊れていたため、新しく作りました。"
                               "これまでのセーブデータは他所から来たものとして読み込みます。 file:";
const char* const kKeySetAside =
    "プレイヤーの鍵が他のアカウントからも読み書きできる状態だったため、別の名前で残して新しく作りました。"
    "これまでのセーブデータは他所から来たものとして読み込みます。 file:";
const char* const kNoHome = "ホームのフォルダが見つからず、プレイヤーの鍵を置けないため、スロットに印を付けません。"
                            "どのスロットも他所から来たものとして遊びます。";
const char* const kSealFailed = "セーブデータの印を書き込めませんでした。次に読み込むときは他所から来たものとして扱います。 file:";
const char* const kSealPlaceSetAside = "セーブデータの印の場所にあったファイルではないものを別の名前で残しました file:";
// Names tried for what stands in a seal's place: "<name>.seal.unknown", then ".unknown2" and on.
const char* const kSetAsideSuffix = ".unknown";

std::string Lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A file's name without its last extension ("slot1" of "slot1.dat"), in lower case.
std::string Stem(const std::string& leaf)
{
    const std::size_t dot = leaf.rfind('.');
    return Lower(dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot));
}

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
    default:
        return "";
    }
}

bool CSlotSeal::TakeKey()
{
    if (m_state != KEY_UNKNOWN) {
        return m_state != KEY_HELD;
    }
    m_state = KEY_NONE;
    const std::string folder = FolderSetting("PlayerDataPath");
    if (folder.empty()) {
        // No home folder was found for the player's data: told once, as every slot then plays as a
        // stranger's.
        m_log(1, kNoHome);
        return true;
    }
    // The key must be out of reach of every name a game or its slots give.
    for (const char* setting : {"GameDataPath", "SaveDataPath"}) {
        const std::string directory = FolderSetting(setting);
        if (!directory.empty() && platform::StaysInside(directory, folder)) {
            m_log(1, std::string(kKeyInsideGame) + folder);
            return true;
        }
    }
    std::string aside;
    switch (platform::LoadOrMakeKey(folder, kKeyFile, m_key, &aside)) {
    case platform::KEY_READ:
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
    platform::KeyedMac mac(m_key);
    mac.Add(std::string_view(kDomain, sizeof kDomain - 1));
    const std::string found = FoundName(name);
    const uint32_t length = static_cast<uint32_t>(found.size());
    const char framed[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    mac.Add(std::string_view(framed, sizeof framed));
    mac.Add(found);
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
                                       std::string_view(reinterpret_cast<const char*>(code.data()), code.size())})) {
        m_log(1, std::string(kSealFailed) + name);
        Remove(name);
        return true;
    }
    return false;
}

bool CSlotSeal::SetAsideNonFile(const platform::FilePlace& place, const std::string& name)
{
    std::string head;
    const platform::ENTRY_KIND kind = platform::InspectPlace(place, 0, head);
    if (kind == platform::ENTRY_MISSING || kind == platform::ENTRY_FILE) {
        return false;
    }
    std::string aside;
    if (platform::RenameAsideAt(place, kSetAsideSuffix, aside)) {
        return true;
    }
    m_log(2, std::string(kSealPlaceSetAside) + name + kSuffix + "->" + aside);
    return false;
}

void CSlotSeal::Remove(const std::string& name)
{
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (!directory.empty() && OpenFilePlace(directory, name + kSuffix, false, place) == platform::FOLDER_OPENED) {
        std::string head;
        if (platform::InspectPlace(place, 0, head) != platform::ENTRY_MISSING) {
            platform::RemoveFileAt(place);
        }
    }
}

bool CSlotSeal::ReadSeal(const std::string& name, platform::Mac& mac)
{
    platform::FilePlace place;
    const std::string directory = FolderSetting("SaveDataPath");
    if (directory.empty() || OpenFilePlace(directory, name + kSuffix, false, place) != platform::FOLDER_OPENED) {
        return true;
    }
    std::string head;
    int64_t size = -1;
    if (platform::InspectPlace(place, kSealBytes + 1, head, &size) != platform::ENTRY_FILE ||
        size != static_cast<int64_t>(kSealBytes) || head.size() != kSealBytes ||
        std::memcmp(head.data(), kSealMagic, sizeof kSealMagic) != 0) {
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
    if (ReadSeal(name, stored)) {
        return SEAL_MISSING;
    }
    platform::Mac code{};
    return !Code(name, {bytes}, code) && platform::MacEquals(stored, code) ? SEAL_HOLDS : SEAL_WRONG;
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

bool CSlotSeal::GuardsPlayersFile(const std::string& name)
{
    if (EndsWith(Lower(name), kSuffix) || Holds(name)) {
        return true;
    }
    // A sealed slot beside it whose name has the same stem: the folder's seals tell which.
    const std::string directory = FolderSetting("SaveDataPath");
    const std::string path = platform::ResolvePathInside(directory, name);
    if (path.empty()) {
        return false;
    }
    const std::filesystem::path file(path);
    const std::string stem = Stem(file.filename().string());
    const std::string found = FoundName(name);
    const std::string folder = found.substr(0, found.size() - std::min(found.size(), file.filename().string().size()));
    std::error_code error;
    for (std::filesystem::directory_iterator entry(file.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string leaf = entry->path().filename().string();
        if (!EndsWith(Lower(leaf), kSuffix)) {
            continue;
        }
        const std::string slot = leaf.substr(0, leaf.size() - std::strlen(kSuffix));
        if (Stem(slot) == stem && Holds(folder + slot)) {
            return true;
        }
    }
    return false;
}

} // namespace vordane
