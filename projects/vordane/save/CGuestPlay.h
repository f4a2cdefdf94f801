#pragma once

// A stranger's playthrough: from the load of a slot whose seal did not hold (one from elsewhere,
// sent by somebody, changed by a byte) until the player's own slot is loaded or the game starts
// again, the game plays as a guest. A guest changes no file it did not make: it makes only slots
// and pictures, known as its own by a guest's seal, and writes over or removes nothing else, the
// game's files, the player's slots and pictures and the global and system data among them,
// whatever the name and whoever writes (a tag, the automatic save, a download, the game's Lua).
// It plays on a copy of the player's global and system data, which is never stored; it sends no
// file and no save away, loads no plug-in and makes no folder. What would change any of that asks
// this one object: the save data, the tags, the HTTP runner and the Lua binding, and every writer
// of platform/os through the write judge it puts in force while it lasts. And what it made is
// never one of the game's files: every lookup of them passes over a file whose guest's seal holds
// beside it, during the playthrough and after it (PassOverGuestFiles).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/os/Folder.h"
#include "platform/os/WriteJudge.h"

namespace vordane {

class CSlotSeal;

class CGuestPlay : public platform::IWriteJudge {
public:
    // The global and system data the playthrough stored, by the kind of their file (CSaveData::KIND).
    typedef std::map<uint8_t, std::string> Copy;

    explicit CGuestPlay(CSlotSeal& seal);
    ~CGuestPlay() override;
    CGuestPlay(const CGuestPlay&) = delete;
    CGuestPlay& operator=(const CGuestPlay&) = delete;

    bool IsActive() const { return m_active; }
    // The playthrough begins (or goes on, with the copy the one before left: a stranger's slot loaded
    // in a stranger's playthrough keeps playing on the same copy).
    void Begin(Copy copy = Copy());
    // It ends: nothing is judged any more, and the copy is handed back (the player's data are then
    // read again from their files).
    Copy End();

    // ---- The player's global and system data ------------------------------------------------------
    // The file of the kind as the playthrough last stored it; nullptr while it stored none, when the
    // player's own file is read.
    const std::string* FindCopy(uint8_t kind) const;
    void StoreCopy(uint8_t kind, std::string bytes);

    // ---- Files --------------------------------------------------------------------------------------
    // From now on, for as long as the program runs, every lookup of the game's files passes over a
    // file whose guest's seal beside it holds under the player's key (platform/os/GuestFiles.h,
    // CSlotSeal::IsGuestsFile): what a stranger's playthrough made, in this run or an earlier one.
    // The program puts it in force before it reads its first file, once it knows where the
    // player's key is, and every engine as it is made.
    static void PassOverGuestFiles();

    // TRUE when, while the playthrough lasts, what stands in the place (a folder's descriptor and a
    // name) may not be changed for the purpose: a new file only as a slot or a picture, and only once
    // a guest's mark of its name stands beside it (written here); over a file, or its
    // removal, only when the playthrough made that file, which is marked so again before it is
    // written over. No folder is made. A link, a folder or
    // anything else is never changed. Seals pass: the engine writes or removes one only beside a
    // file whose change it has just judged. Silent: the caller tells why.
    bool RefusesWrite(int folder, const std::string& leaf, platform::WRITE_PURPOSE purpose) override;
    bool RefusesWrite(const platform::FilePlace& place, platform::WRITE_PURPOSE purpose)
    {
        return place.IsOpen() && RefusesWrite(place.folder.GetDescriptor(), place.leaf, purpose);
    }
    // Whether a write for the purpose is refused wherever it goes: while the playthrough lasts,
    // anything but a slot, a picture, a removal (which may change what it made) or a seal.
    bool RefusesPurpose(platform::WRITE_PURPOSE purpose) const
    {
        return m_active && purpose != platform::WRITE_SLOT && purpose != platform::WRITE_PICTURE &&
            purpose != platform::WRITE_REMOVE && purpose != platform::WRITE_SEAL;
    }
    // After a slot or a picture was written in the place: while the playthrough lasts it is the
    // guest's, its seal following the bytes; otherwise the player's own play wrote it, and a guest's
    // seal left beside it goes, so that the game finds it again.
    void MarkMade(const platform::FilePlace& place, std::initializer_list<std::string_view> pieces);
    // After the file in the place was removed, or a new one was not written after all: with nothing
    // standing there, a guest's seal beside its name goes too, so that it hides no file made there
    // later.
    void ForgetRemoved(const platform::FilePlace& place);

    // ---- What else it may not do ---------------------------------------------------------------------
    // The game's Lua writes, removes and renames no file, and starts no program (which could).
    bool RefusesLuaWrites() const { return m_active; }
    // Nothing is uploaded or downloaded into a file, and no save is synchronised with a server.
    bool RefusesFileTransfer() const { return m_active; }
    // No plug-in is loaded, nor a function of one handed to Lua.
    bool RefusesPlugins() const { return m_active; }
    // The log's mode and level, and the automatic save, may only go down: its position may stand
    // on any line of the game's.
    bool MayOnlyLower() const { return m_active; }

    // ---- What it may not do, as the log says it (UTF-8, the name follows) ---------------------------
    static const char* const kFileRefused;
    static const char* const kLuaWriteRefused;
    static const char* const kTransferRefused;
    static const char* const kSyncRefused;
    static const char* const kPluginRefused;
    static const char* const kCommandRefused;

    // ---- Its bounds ---------------------------------------------------------------------------------
    // Lists it could make long (macro files, the entries of a list of character tweens) hold at most
    // this many; a stranger's slot with a longer one is damaged. Games use a handful; every macro
    // call may search them all.
    static constexpr std::size_t kListBound = 64;
    // Whether a list of size may not grow while the playthrough lasts.
    bool RefusesLonger(std::size_t size) const { return m_active && size >= kListBound; }

private:
    CSlotSeal& m_seal;
    bool m_active = false;
    Copy m_copy;
    // The judge that was in force before this one.
    platform::IWriteJudge* m_previousJudge = nullptr;
};

} // namespace vordane
