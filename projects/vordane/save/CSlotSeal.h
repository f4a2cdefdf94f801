#pragma once

// The seal of the player's own slots. Every slot the engine writes for the player gets, beside it,
// a keyed code of its bytes and its name ("<name>.seal") made with a key that only the player's
// account holds (the setting "PlayerDataPath", outside every game and save folder). A slot whose
// seal holds was written by this player's engine and loads as it was saved; one without it (made
// elsewhere, sent by another player, changed by a single byte, or saved from a stranger's
// playthrough) is a stranger's. The slot files themselves stay exactly as the save format lays
// them out.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/crypto/KeyedMac.h"
#include "platform/os/Folder.h"

namespace vordane {

class CSlotSeal {
public:
    enum VERDICT : int32_t {
        // The slot is the player's own.
        SEAL_HOLDS = 0,
        // No seal stands beside the slot.
        SEAL_MISSING,
        // A seal stands there, but not this slot's under this player's key.
        SEAL_WRONG,
        // No key can be had: nothing is sealed, and nothing holds.
        SEAL_NO_KEY,
        // The seal beside it is a guest's: a stranger's playthrough saved it.
        SEAL_GUEST,
    };

    // The seal's file beside a slot.
    static constexpr const char* kSuffix = ".seal";
    // The key's file in the player's data folder: a name of its own, which no earlier engine
    // writes, so that games of both on one machine never undo each other's key.
    static constexpr const char* kKeyFile = "slot-seal-v1.key";
    // Where engines before kept it: the earlier form (a bare key) stays there as it is, and one of
    // today's form found there while kKeyFile is missing is copied to kKeyFile and used.
    static constexpr const char* kFormerKeyFile = "slot-seal.key";

    // log: how the seal tells the player of its key (level, UTF-8 text).
    explicit CSlotSeal(std::function<void(int32_t, const std::string&)> log);
    CSlotSeal(const CSlotSeal&) = delete;
    CSlotSeal& operator=(const CSlotSeal&) = delete;

    // Seals the slot just written under the name (as the script gave it) in the save folder, its
    // bytes the pieces. TRUE ON FAILURE (logged): the slot then loads as a stranger's.
    bool Seal(const std::string& name, std::initializer_list<std::string_view> pieces);
    // Removes the seal beside the name, so that what now stands there is nobody's own.
    void Remove(const std::string& name);
    // Whether the bytes read from the name are the player's own slot.
    VERDICT Check(const std::string& name, std::string_view bytes);

    // Whether the file of the name (in the save folder) is a slot whose seal holds now.
    bool Holds(const std::string& name);

    // Why a verdict other than SEAL_HOLDS was given, as the log says it (UTF-8).
    static const char* Reason(VERDICT verdict);

    // ---- What a stranger's playthrough made ---------------------------------------------------
    // A guest's seal stands where the player's would ("<name>.seal"), of another kind and coded
    // under another domain, so that it never passes for the player's and never makes a slot the
    // player's own. Where it holds under the key of guests' seals (the player's key, or without
    // one the run's), it tells that the file beside it is one a stranger's playthrough made, which
    // such a playthrough may write over or remove again and the game passes over; a seal of its
    // form that holds for nothing (forged, copied, coded under another key, or left by a file
    // changed since) tells nothing.
    // Marks the name in the folder (a descriptor) as a guest's before a file of the guest's takes
    // it, a new one or new bytes over its own, so that the file never stands there unmarked: a
    // guest's seal coded for the name alone, which holds whatever bytes stand there until the
    // seal follows the bytes written. TRUE ON FAILURE (no key of guests' seals, what stands at the seal's name is a folder,
    // or nothing can be written): the file may then not be made.
    bool MarkGuestFile(int folder, const std::string& leaf);
    // Seals the file just written in the place, its bytes the pieces, as a guest's. TRUE ON
    // FAILURE (logged): the seal it had stays, which holds for the name alone or for the bytes
    // before.
    bool SealGuestFile(const platform::FilePlace& place, std::initializer_list<std::string_view> pieces);
    // Whether a seal of a guest's form stands beside the file of the name in the folder, whoever
    // coded it. One look at the seal's place; nothing is coded.
    static bool HasGuestMark(int folder, const std::string& leaf);
    // Whether the file of the name in the folder is one a stranger's playthrough made, as the
    // game's reads ask it (platform/os/GuestFiles.h): a guest's seal stands beside it that holds,
    // under the player's key as it stands in their data folder or under this run's key, for its
    // name and bytes (a slot or a picture, the only files a guest makes), or for its name alone
    // while it is being made. Where no seal of a guest's form stands, that one failed look is all it
    // costs; nothing is ever made or logged.
    static bool IsGuestsFile(int folder, const std::string& leaf);
    // Removes the guest's seal beside the place, if one stands there.
    static void RemoveGuestMark(const platform::FilePlace& place);
    // Whether the regular file of the name in the folder (a descriptor) is one a stranger's
    // playthrough made: its guest's seal holds for its bytes and its name, or for its name alone
    // (a write of the guest's there that did not end).
    bool HoldsGuestSeal(int folder, const std::string& leaf);
    // The largest file whose guest's seal is checked: a larger one is nobody's.
    static constexpr int64_t kMaxGuestFile = int64_t(64) * 1024 * 1024;

    // The key is read (or made) again at its next need: for tests that change the setting.
    void Forget() { m_state = KEY_UNKNOWN; }
    // The run's key of guests' seals is drawn anew at its next need: for tests that play a later
    // run of the program in the same process.
    static void ForgetRunKey();

private:
    enum KEY_STATE { KEY_UNKNOWN, KEY_HELD, KEY_NONE };
    enum KEY_FOLDER { KEY_FOLDER_USABLE, KEY_FOLDER_NO_HOME, KEY_FOLDER_INSIDE_GAME };

    // The folder of the player's key (the setting "PlayerDataPath"), when one is set and lies out
    // of reach of every name a game or its slots give.
    static KEY_FOLDER FindKeyFolder(std::string& folder);
    // The key, read or made at the first need. TRUE when there is none.
    bool TakeKey();
    // The code under the key of the domain, then the name (framed by its length), then the bytes:
    // nothing coded under one domain can be taken for a code of another. TRUE ON FAILURE.
    static bool CodeUnder(const platform::MacKey& key, std::string_view domain, const std::string& name,
                          std::initializer_list<std::string_view> pieces, platform::Mac& code);
    // The code of the name and the bytes. TRUE ON FAILURE.
    bool Code(const std::string& name, std::initializer_list<std::string_view> pieces, platform::Mac& code) const;
    // The name of the file in the save folder, as it is found there, for the code: moving the save
    // folder keeps it, renaming the slot does not.
    static std::string FoundName(const std::string& name);
    // The seal file's bytes beside the name. TRUE when there is none that could be a seal; guest is
    // then set when a guest's seal stands there.
    static bool ReadSeal(const std::string& name, platform::Mac& mac, bool* guest = nullptr);
    // The key of guests' seals: the player's where there is one, otherwise one of this run alone
    // (the same for every engine of the process), so that what a stranger's playthrough made is
    // known while the program runs. nullptr when there is neither.
    const platform::MacKey* GuestKey();
    // Writes a guest's seal of the code beside the name in the folder. TRUE ON FAILURE.
    static bool WriteGuestSeal(int folder, const std::string& leaf, const platform::Mac& code);
    // The guest's code under the key of a file's name in its folder and its bytes. TRUE ON FAILURE.
    static bool GuestCode(const platform::MacKey& key, const std::string& leaf,
                          std::initializer_list<std::string_view> pieces, platform::Mac& code);
    // The guest's code under the key of a name whose file is being made. TRUE ON FAILURE.
    static bool PendingCode(const platform::MacKey& key, const std::string& leaf, platform::Mac& code);
    // The guest's seal beside the name in the folder, when one of a guest's form stands there: its
    // code. TRUE when none does.
    static bool ReadGuestSeal(int folder, const std::string& leaf, platform::Mac& stored);
    // The bytes of the regular file of the name in the folder, when it is no larger than
    // kMaxGuestFile. TRUE when there are none to code.
    static bool ReadGuestFile(int folder, const std::string& leaf, std::string& bytes);
    // Sets aside (logged) what stands in the seal's place of the name when it is no file (a
    // folder, a pipe or a link that a shared save folder brought) or a file that cannot be read, so
    // that the seal is written there instead of every save of the slot staying unsealed. TRUE ON
    // FAILURE.
    bool SetAsideNonFile(const platform::FilePlace& place, const std::string& name);

    std::function<void(int32_t, const std::string&)> m_log;
    KEY_STATE m_state = KEY_UNKNOWN;
    platform::MacKey m_key{};
};

} // namespace vordane
