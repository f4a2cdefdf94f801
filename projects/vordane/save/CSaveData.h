#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/common/archive/ISerializerExtension.h"
#include "classes/common/memory/CKeptCharge.h"
#include "classes/common/memory/CMemoryBudget.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/text_layer/CFontProperty.h"
#include "platform/os/Folder.h"
#include "projects/vordane/save/CGuestPlay.h"
#include "projects/vordane/save/CSlotSeal.h"
#include "projects/vordane/save/ISaveDataHost.h"

namespace vordane {

class CMemory;
class CSerializer;

// The engine's files in the save directory (the setting "SaveDataPath"): save slots named by
// the script, the automatic save "autosave.dat", the global data "saveg.dat" (the already-read
// record and the "g." variables) and the system data "system.dat" (the "s." variables). Every
// file is "BOW", a kind byte, the version 1000 as a 32-bit little-endian integer, then an
// archive. A file is read only as the kind it is loaded for: a slot by [load], the global and
// system data from their own files.
//
// The save data also keeps the tags that built the current screen (page tags per message
// layer, the tags that made each layer, looping sounds) so that a loaded slot can replay them.
class CSaveData {
public:
    enum KIND : uint8_t {
        KIND_SLOT = 'S',
        KIND_GLOBAL = 'G',
        KIND_SYSTEM = 'X',
    };

    // The largest save file, header included, that is read or written: well above a slot with
    // 100,000 variables and a full back log (some 6 MiB), while what a file can make the reader
    // build stays within a bounded multiple of it (CSerializer).
    static constexpr int32_t kMaxFileSize = 16 * 1024 * 1024;
    // The work (CWorkBudget, in bytes of pixels written) of reading or writing a save file while
    // a budget is in force, as a save's [load] does: a file flushed to the disk and renamed, or an
    // engine rebuilt, costs kFileWork besides its bytes, and each byte read about thirty times
    // what a byte of pixels does. A slot that loads itself again and again stops there.
    static constexpr uint64_t kFileWork = 16 * 1024 * 1024;
    static constexpr uint64_t kReadWorkPerByte = 32;

    typedef std::map<std::string, std::vector<CScriptBlock>> BlockListMap;
    typedef std::map<std::string, std::deque<CFontProperty>> FontStackMap;
    typedef std::map<std::string, CScriptBlock> BlockMap;

    // What play started on a message layer's page among its character tweens, so that a loaded
    // page is left as play left it ([scein] and [sceout] are page records of their own).
    enum TWEEN_START : uint32_t {
        // The in-tweens at a wait, on the text printed since the last start.
        TWEEN_START_IN = 0,
        // The same while skipping: that text came in at once.
        TWEEN_START_NONE = 1,
        // The whole page put back in place and shown again with its show tweens: the player hid
        // the message window or opened the back log (a load is not hidden or in the back log).
        TWEEN_START_SHOW = 2,
    };
    // Per message layer, in the order made: the count of the page's records before each start,
    // and the TWEEN_START.
    typedef std::vector<std::pair<uint32_t, uint32_t>> TweenStarts;
    typedef std::map<std::string, TweenStarts> TweenStartMap;
    // Beside each start of a page, which of its tweens still ran when the page was last laid out
    // anew after it (a print lays out every character again, over what ended tweens had left):
    // those at least this many ms long, delay and passes counted; 0 all of them (no such layout
    // came, or it came before they began), kTweensFinished none (they had been finished).
    typedef std::map<std::string, std::vector<uint32_t>> TweenRunMap;
    static constexpr uint32_t kTweensFinished = UINT32_MAX;
    // When the tweens of a start began to count (the frame after they were made, noted by then),
    // and how many times the layer's tweens had been finished before (CTextLayer::
    // GetTweenFinishCount). Kept in play only; a loaded start's tweens run no more.
    class CTweenClock {
    public:
        bool begun = false;
        uint32_t at = 0;
        uint32_t finishes = 0;
    };

    // What the blocks of a loaded slot (and the game's code they run) may add, all together, to
    // what the next save writes: variables, page records, back-log pages. Far more than such
    // blocks of an honest game leave there, far less than a save file may hold.
    static constexpr uint64_t kKeptBound = 4 * 1024 * 1024;

    // What the page records that a save's blocks made hold of its budget (CKeptCharge), per
    // message layer, beside the records: given back when the page ends, or handed with its
    // records to the back log.
    class CPageCharges {
    public:
        std::vector<CKeptCharge> tags;
        CKeptCharge prohibit;
        CKeptCharge startProhibit;
        CKeptCharge indent;
        CKeptCharge startIndent;
    };

    // Stores a character tween (CTextLayer::CTweenInfo) as a record of nine fields; it is what
    // writes the tween lists of slots and of the back log. Registered once per process by the
    // first save data made.
    class CTweenInfoSerializer : public ISerializerExtension {
    public:
        CTweenInfoSerializer();
        ~CTweenInfoSerializer() override;
        // Both handle a held CTextLayer::CTweenInfo* only; false, touching nothing, otherwise.
        bool Save(CSerializer* archive, const std::any& value) override;
        bool Load(CSerializer* archive, const std::any& value) override;
    };

    explicit CSaveData(ISaveDataHost& host);
    ~CSaveData();
    CSaveData(const CSaveData&) = delete;
    CSaveData& operator=(const CSaveData&) = delete;

    // A slot: the onSave hook, then the engine state, with the back log when asked. TRUE ON
    // FAILURE (logged): a name that leaves the save directory, a file of the name that is neither
    // a slot ("BOW" and 'S') nor empty where the saves share the game folder (in a folder of their
    // own it is set aside, logged, as a file that cannot be read is anywhere), a state larger than
    // kMaxFileSize or a failed write; any previous file of the name then stays as it was.
    bool Save(const std::string& name, bool withBackLog);
    // Reads a file of the save directory that must be of the kind (a slot for [load], the
    // global or system data for their own files) and applies it, then calls the onLoad hook.
    // TRUE ON FAILURE, and then nothing has changed: a missing file, or a name that leaves the
    // save directory (logged), and, logged as such, a file larger than kMaxFileSize (refused
    // unread) or one shorter than its header, not beginning "BOW", of a version outside
    // 1000..1099, of another kind, or with damaged data.
    bool Load(const std::string& name, uint8_t kind = KIND_SLOT);
    // Writes "saveg.dat" and "system.dat" when forced or when a "g." variable has changed
    // since the last store. The changed flag is cleared only when both files were written. In a
    // stranger's playthrough they go to its copy (CGuestPlay), never to the files.
    void SaveSystemData(bool force);
    // The header and the finished archive, written to a temporary file and renamed over the
    // file of the name, creating the sub-directories the name holds. What it replaces is told by
    // JudgeOccupant; a file that is no save file under the name of the global or system data (or
    // one that cannot be read) is first set aside under a new name of its own (logged). TRUE ON
    // FAILURE (logged), also for a file larger than kMaxFileSize, which could never be read back.
    bool WriteFile(const std::string& name, CSerializer& archive, uint8_t kind);

    // Keeps one save file (a name in the save directory) in step with its copy on a save
    // server: asks the server how recent its copy is, then downloads it over the local file or
    // uploads the local one, whichever is newer; nothing when both are as recent. Waits for
    // the exchange (a step fails after 30 seconds without progress, the whole exchange after
    // CClientSocket::kBlockingExchangeDeadline). A slot goes up, and counts as the newer side,
    // only when it is the player's own (ReadOwnSlot); anything else at its name stands as no slot
    // (logged), so that the server's copy, when it has one, takes its place. The empty text on
    // success, else a message in the game's charset: ours, or the server's own when it refused.
    // A download replaces the local file only when it reads whole as a save file of the file's
    // own kind (global data for "saveg.dat", system data for "system.dat", a slot for any other
    // name), and then through the same write as every save.
    std::string SyncWithServer(const std::string& file, const std::string& server, const std::string& appName,
                               const std::string& id, const std::string& password);

    // Sets aside what stands in the place when it is a folder, a pipe, a socket or a device (one a
    // shared save folder brought), under a name of its own beside it ("<leaf>.unknown", ...), so
    // that a file can be written there; a file or a symbolic link stays, for the writer to replace.
    // aside receives the new name, "" when nothing was moved. TRUE ON FAILURE. The caller judges
    // first whether a stranger's playthrough may change the place.
    static bool SetAsideNonFile(const platform::FilePlace& place, std::string& aside);
    // Sets what stands in the place aside under the first name of its own beside it that nothing
    // has yet ("<leaf>.unknown", "<leaf>.unknown2", ...), which aside receives. TRUE ON FAILURE.
    static bool SetAsideAt(const platform::FilePlace& place, std::string& aside);
    // Whether the regular file in the place, of the name in the save directory, reads whole as a
    // save file of the kind its name gives (the global or system data for their own names, a slot
    // for any other), as a load would read it, changing nothing. A file larger than any save is
    // not read.
    bool HoldsSaveFile(const platform::FilePlace& place, const std::string& name);

    // A slot record: the engine's fields, then the recorded tags.
    void WriteState(CSerializer& archive, bool withBackLog);
    // Reads a slot record: the engine is reset and reads its fields, the recorded tags are
    // taken, the global and system data are read again, and the engine rebuilds its screen.
    // TRUE when the record is damaged (HoldsMalformedBlock counts), when it states more than the
    // engine lets a save build (logged with that bound's line, ISaveDataHost::JudgeStatedSize),
    // or when a slot is already being read (a Lua hook run by that reading loads another); then
    // nothing has changed.
    bool ReadState(CSerializer& archive);

    // Whether the slot being read (or the download being checked) is a stranger's: its seal did
    // not hold. Its bounds and rules then apply; the player's own slot meets none of them.
    bool IsReadingStrangersSlot() const { return m_readingStranger; }
    // The seal of the player's own slots.
    CSlotSeal& GetSeal() { return m_seal; }
    // A stranger's playthrough, and what it may change.
    CGuestPlay& GetGuest() { return m_guest; }
    const CGuestPlay& GetGuest() const { return m_guest; }

    // Whether a block read from a slot holds a parameter name that no save writes
    // (CScriptBlock::IsParameterName). Such a name would read back as other parameters wherever
    // a block is turned into text, so the slot is damaged.
    static bool HoldsMalformedBlock(const ISaveDataHost::BlockList& blocks);

    // ---- The recorded tags ---------------------------------------------------------------
    // Page-changing tags per message layer since the layer's last page break.
    BlockListMap& GetPageTags() { return m_records.pageTags; }
    // Where the character tweens of each message layer's page were started among those tags.
    TweenStartMap& GetPageTweenStarts() { return m_records.pageTweenStarts; }
    // How long the tweens of each start had run at the page's last layout after it; a page's list
    // is as long as its starts, or shorter when the last ones all ran.
    TweenRunMap& GetPageTweenRuns() { return m_records.pageTweenRuns; }
    // Each message layer's font stack as it was at its last page break.
    FontStackMap& GetPageStartFonts() { return m_records.pageStartFonts; }
    // The [prohibit] and [indent] in force when the page began, and the last ones of the page.
    BlockMap& GetPageStartProhibit() { return m_records.pageStartProhibit; }
    BlockMap& GetPageProhibit() { return m_records.pageProhibit; }
    BlockMap& GetPageStartIndent() { return m_records.pageStartIndent; }
    BlockMap& GetPageIndent() { return m_records.pageIndent; }
    // The tags that created and configured each layer, by layer name.
    BlockListMap& GetLayerRecords() { return m_records.layerRecords; }
    // A layer that left the tree (deleted, or made anew under its name) after a record read it
    // ("src", as a blend does): the records that made its picture, up to the last such read, so
    // that a load draws what each of those records read, as play had it. Kept while a record
    // that stays reads it.
    class CGoneLayer {
    public:
        std::string name;
        // Its [lyc] and [lyedit] records, and when play made each (as the layer records' stamps).
        std::vector<CScriptBlock> records;
        std::vector<uint64_t> stamps;
        // Beside the records, the charges of those a save's blocks made; shorter when the last
        // hold none.
        std::vector<CKeptCharge> charges;
        // When it went: every record made before it has a smaller stamp.
        uint64_t end = 0;
    };
    const std::vector<CGoneLayer>& GetGoneLayers() const { return m_records.goneLayers; }
    // A record as a load replays it: the block, the gone layer it belongs to (kInTree: a layer
    // of the tree), and for a record that reads a layer, the gone layer that was what it read
    // (kInTree: the layer its name finds in the tree).
    class CReplayedRecord {
    public:
        static constexpr int32_t kInTree = -1;
        CScriptBlock block;
        int32_t gone = kInTree;
        int32_t source = kInTree;
    };
    // The layer records and those of the gone layers, in the order play made them. TRUE when that
    // order is not known (records changed through GetLayerRecords): then records is empty.
    bool ListReplay(std::vector<CReplayedRecord>& records) const;
    // Every layer record, in the order play made them (a record that gathers later properties
    // keeps its place); a slot written without that order gives it layer by layer in name
    // order. TRUE when the order is not known (records changed through GetLayerRecords): then
    // records is empty.
    bool ListLayerRecordsInOrder(std::vector<CScriptBlock>& records) const;
    // The looping sound-effect tag per channel.
    BlockMap& GetSoundLoops() { return m_records.soundLoops; }
    bool IsMusicLoop() const { return m_records.musicLoop; }
    void SetMusicLoop(bool loop) { m_records.musicLoop = loop; }
    CScriptBlock& GetMusicLoopTag() { return m_records.musicLoopTag; }
    // Boot and reset start with nothing recorded.
    void ClearRecords();

    // What a page record takes in memory, and what a save writes of it: charged for the record of
    // a save's block (CKeptCharge), which must not be made when the charge is refused.
    static uint64_t RecordBytes(const CScriptBlock& block);
    static uint64_t RecordKeptBytes(const CScriptBlock& block);
    // TRUE when the budget in force refuses the record of a save's block, charged whole (both
    // sizes above): the tag then does nothing, so that nothing it would leave goes unrecorded.
    // With no budget in force the charge is given back and nothing is refused.
    static bool ChargeRecord(const CScriptBlock& block, CKeptCharge& charge);
    // The same for a copy of a save's block that a handler keeps and no save writes: its memory
    // alone. With no budget in force the charge stays as it is.
    static bool ChargeCopy(const CScriptBlock& block, CKeptCharge& charge);
    // Appends the block to the page tags of the message layer, holding the charge while the page
    // lasts (nothing for an empty one).
    void RecordPageTag(const std::string& layer, const CScriptBlock& block, CKeptCharge charge);
    // Empties the page tags of the message layer: their blocks, and the charges they held, which
    // a back-log page that keeps the blocks holds on. Its tween starts go with them.
    void TakePageTags(const std::string& layer, std::vector<CScriptBlock>& blocks, std::vector<CKeptCharge>& charges);
    // Notes a start of the layer's character tweens after the page records made so far; a show
    // right after another is the same one. The clock, of a start whose tweens run, tells later
    // layouts how long they have run.
    void RecordTweenStart(const std::string& layer, TWEEN_START start,
                          std::shared_ptr<const CTweenClock> clock = nullptr);
    // The layer's page is laid out anew at the frame time now, its tweens having been finished
    // finishes times: each start notes which of its tweens still run.
    void NotePageLaidOut(const std::string& layer, uint32_t now, uint32_t finishes);
    // Takes the layer's page records for which drop is true (given each one's place) out; the
    // tween starts keep their places among those that stay.
    void DropPageTags(const std::string& layer, const std::function<bool(std::size_t, const CScriptBlock&)>& drop);
    // The charges of the layer's page records; made when missing.
    CPageCharges& GetPageCharges(const std::string& layer) { return m_records.pageCharges[layer]; }
    // The budget of what a save's blocks leave for the next save (the save budget's kept budget,
    // CMemoryBudget::SetKeptBudget): kKeptBound, and for each slot read what its own size leaves
    // of kMaxFileSize when that is less, so that the next save is written.
    CMemoryBudget& GetKeptBudget() { return m_keptBudget; }

    // The layer records of a save's blocks hold their charges (CKeptCharge) for as long as they
    // are recorded; those changed through GetLayerRecords hold none. Appends the block to the
    // layer's records, holding the charge (nothing for an empty one).
    void AppendLayerRecord(const std::string& layer, const CScriptBlock& block, CKeptCharge charge = CKeptCharge());
    // The layer's records become the block alone, and the layer's records go; the charges they
    // held are given back.
    void SetLayerRecord(const std::string& layer, const CScriptBlock& block);
    // The layer's records go; a layer a record read since it was made stays as a gone layer. In a
    // stranger's playthrough what that keeps is charged as records are, and a gone layer whose
    // charge is refused is not kept.
    void EraseLayerRecords(const std::string& layer);
    // Records a layer's block under its "id": merged into the newest recorded block of the same
    // tag whose parameters named by keys equal the block's (both present), or appended when
    // none matches and appendWhenNew is set. A record read since it was made (a record made after
    // it names the layer in "src", as a blend does) keeps what it held then: the block is appended
    // instead. Nothing for a block without "id". With charged, the record as it is then is charged
    // to the budget in force (ChargeRecord) in place of what it held: TRUE when that is refused,
    // and nothing changes.
    bool RecordLayerBlock(const CScriptBlock& block, const std::set<std::string>& keys, bool appendWhenNew,
                          bool charged = false);
    // With no keys: the newest recorded block of the tag gathers every property set.
    void RecordLayerProperties(const CScriptBlock& block, bool appendWhenNew);
    // Removes the newest recorded block of the tag whose parameters include every pair of
    // match, or with all every such block.
    void RemoveLayerRecords(const std::string& layer, const std::string& tagName,
                            const std::map<std::string, std::string>& match, bool all);
    void RemoveLayerRecords(const std::string& layer, const std::string& tagName, bool all);

private:
    // What stands where a file is to be written, for a file of a kind.
    enum OCCUPANT {
        // Nothing, a save file the write may replace without a word, or what the write itself
        // deals with (a link is replaced, a directory fails the write).
        OCCUPANT_NONE,
        // A file the engine's own global or system data replace, saying so: empty, cut, of
        // another kind or layout, or found damaged when it was last read.
        OCCUPANT_DAMAGED,
        // A file that is not a save file of the kind, and not empty.
        OCCUPANT_FOREIGN,
        // The engine's own global or system data, larger than a load reads: no damage is known
        // of it, so it is set aside as a foreign file is, never replaced.
        OCCUPANT_TOO_LARGE,
        // A file the engine cannot open for reading: nothing can be told of it, so it is set
        // aside in the player's own play, whatever the kind and the layout.
        OCCUPANT_UNREADABLE,
    };

    class CRecords {
    public:
        CRecords();

        BlockListMap pageTags;
        TweenStartMap pageTweenStarts;
        TweenRunMap pageTweenRuns;
        // Beside each start, its clock; none for the starts of a loaded page.
        std::map<std::string, std::vector<std::shared_ptr<const CTweenClock>>> pageTweenClocks;
        FontStackMap pageStartFonts;
        BlockMap pageStartProhibit;
        BlockMap pageProhibit;
        BlockMap pageStartIndent;
        BlockMap pageIndent;
        BlockListMap layerRecords;
        BlockMap soundLoops;
        bool musicLoop;
        CScriptBlock musicLoopTag;
        std::map<std::string, CPageCharges> pageCharges;
        // Beside each layer's records, the charge of the record at the same place; shorter when
        // the last records hold none.
        std::map<std::string, std::vector<CKeptCharge>> layerCharges;
        // Beside each layer's records, when play made each (counting from 0, in nextStamp); of
        // another length when they were changed through GetLayerRecords.
        std::map<std::string, std::vector<uint64_t>> layerStamps;
        uint64_t nextStamp;
        // Per layer, when the newest record that reads it was made.
        std::map<std::string, uint64_t> layerReads;
        // In the order they went.
        std::vector<CGoneLayer> goneLayers;
        // How many stayed at the last sweep of those no record reads.
        std::size_t goneAtSweep;
    };
    // The gone layer a record made at stamp read under the name: the first of the name to go
    // after it; CReplayedRecord::kInTree when none went since.
    class CGoneIndex {
    public:
        explicit CGoneIndex(const std::vector<CGoneLayer>& gone);
        int32_t Find(const std::string& name, uint64_t stamp) const;

    private:
        // Per name, each gone layer's end and place, in the order they went.
        std::map<std::string, std::vector<std::pair<uint64_t, int32_t>>> m_byName;
    };

    void WriteRecords(CSerializer& archive);
    // TRUE when a present field is damaged, or a tween start stands outside its page's records,
    // before the one made before it, or names no start, or the runs of a page's starts outnumber
    // them, or the order of the layer records is not one of them all.
    static bool ReadRecords(CSerializer& archive, CRecords& records);
    // Reads the order of the layer records into their stamps; without it they are made in name
    // order. TRUE when it is damaged.
    static bool ReadLayerOrder(CSerializer& archive, CRecords& records);
    // Reads the gone layers, their records placed among the layer records by their order: the
    // stamps of the tree's records, given in their own order, become their places among all. A
    // slot without them has none. TRUE when they are damaged: a record that no gone layer makes (its
    // "id" not the layer's, or a tag other than [lyc] and [lyedit]), places that are not each
    // record once, or an end before its layer's last record.
    static bool ReadGoneLayers(CSerializer& archive, CRecords& records, std::vector<uint64_t>& liveStamps);
    // Writes the gone layers that a record still reads, when there are any.
    void WriteGoneLayers(CSerializer& archive);
    // Keeps the layer as a gone layer when a record read it since it was made.
    void KeepGoneLayer(const std::string& layer);
    // Drops the gone layers that no record that stays reads, through the records of those that
    // stay.
    static void SweepGoneLayers(CRecords& records);
    // The layers' records are stamped beside them, each layer whole.
    static bool IsLayerOrderKnown(const CRecords& records);
    // The layer records of a known order, in it; with places, the place of each in name order.
    static std::vector<const CScriptBlock*> LayerRecordsInOrder(const CRecords& records, std::vector<uint32_t>* places);
    // Appends the record's stamp; notes the layer it reads.
    void StampLayerRecord(const std::string& layer, const CScriptBlock& block);
    static void NoteLayerRead(CRecords& records, const CScriptBlock& block, uint64_t stamp);
    // Whether a record of the layer made after its record at index reads the layer.
    bool ReadSinceMade(const std::string& layer, std::size_t index) const;
    // Every block the records hold.
    static ISaveDataHost::BlockList ListBlocks(const CRecords& records);
    // The blocks of the layer records alone: those of the tree. The gone layers each lived for a
    // while, as play had them, and each is charged as its replay makes it.
    static ISaveDataHost::BlockList ListLayerBlocks(const CRecords& records);
    // Drops the blocks the host refuses from every record of a read slot.
    void DropRefusedRecords(CRecords& records);
    // Both TRUE when a field is damaged; nothing is applied then, nor without apply. Each sets
    // only the variables of its own prefix ("g.", "s."), and logs under the file's name the
    // others it found.
    bool ReadGlobalData(CSerializer& archive, const std::string& name, bool apply = true);
    bool ReadSystemData(CSerializer& archive, const std::string& name, bool apply = true);
    // Sets the variables of the map field that begin with the prefix; logs the rest.
    void ApplyVariables(CSerializer& archive, int32_t id, const std::string& prefix, const std::string& name);
    // Load without the onLoad hook. TRUE ON FAILURE, also when the work budget in force refuses
    // the reading; opened tells whether the file was there to be read.
    bool ReadAndApply(const std::string& name, uint8_t kind, bool& opened);
    // Whether the last read of the global or system data's own file failed although the file was
    // there; nullptr for slots.
    bool* ReadFailedOf(uint8_t kind);
    // Checks the header of a save file's bytes and opens its archive. TRUE ON FAILURE: shorter
    // than the header, not "BOW", or a version outside 1000..1099.
    static bool OpenSaveFile(const std::shared_ptr<CMemory>& bytes, uint8_t& kind, CSerializer& archive);
    // Whether bytes (from a save server) read whole as a save file of the kind, as Load reads
    // them, changing nothing. TRUE when they do not, or are of another kind.
    bool CheckSaveFile(const std::string& bytes, uint8_t kind);
    // The bytes of the slot of the name in the save directory when it is the player's own: a
    // regular file no larger than kMaxFileSize whose seal holds for them. TRUE when it is not,
    // logged (level 2) when anything stands there: a synchronisation then leaves it out.
    bool ReadOwnSlot(const std::string& name, std::shared_ptr<CMemory>& bytes);
    // The kind of the file of the name: the global or system data for their own files (however
    // the name reaches them), a slot for every other name.
    static uint8_t KindOfFile(const std::string& name);
    // Replaces the file of the name in the save directory by the pieces (temporary file in the
    // same folder, flushed, renamed), making the sub-directories the name holds, through
    // ReplaceAt. TRUE ON FAILURE (logged).
    bool WriteBytes(const std::string& name, uint8_t kind, std::initializer_list<std::string_view> pieces);
    // Replaces the file in the place by the pieces of a file of the kind, unless a file that is
    // no save file of the kind stands there: that one is set aside when SetsAsideForeign allows,
    // and the write refused otherwise. A file that cannot be read is set aside. A damaged file it
    // replaced, and a write in the place of one set aside, are logged at level 2. TRUE ON FAILURE
    // (logged), also when the work budget in force refuses the writing (logged by whoever put it
    // in force).
    bool ReplaceAt(const platform::FilePlace& place, const std::string& name, uint8_t kind,
                   std::initializer_list<std::string_view> pieces, bool setAsideForeign = false);
    // Renames the file in the place to a name of its own in the same folder that nothing has yet
    // ("<name>.unknown", "<name>.unknown2", ...), logged at level 2 with the new name. TRUE ON
    // FAILURE: the file then stays where it was.
    bool SetAside(const platform::FilePlace& place, const std::string& name, const char* message);
    // The place of a name in the save directory, its folders made (never through a symbolic
    // link) and held open until the write ends. TRUE ON FAILURE (logged): a name that leaves the
    // directory, no save directory, or a place that cannot be reached.
    bool OpenPlace(const std::string& name, platform::FilePlace& place);
    // TRUE (logged) when a file that is no save file of the kind stands in the place and the write
    // would not set it aside.
    bool RefusesReplacing(const platform::FilePlace& place, uint8_t kind, const std::string& name);
    // Whether a file that is no save file of the kind is set aside for the write rather than
    // refusing it: when the caller asks (the engine's own global and system data), and wherever
    // the saves go to a folder of their own.
    static bool SetsAsideForeign(bool setAsideForeign);
    // Judged from the first bytes and the size of a regular file, and for the global and system
    // data from what their last read found, so that a store never reads a whole file: a slot may
    // replace a file that begins "BOW" and its kind or is empty; the global and system data also
    // any file that begins "BOW" or a part of it. Any file whose guest's seal holds for its bytes
    // may be replaced; one that cannot be opened for reading is OCCUPANT_UNREADABLE.
    OCCUPANT JudgeOccupant(const platform::FilePlace& place, uint8_t kind);
    // The same judged from the head and the size of a readable file alone.
    OCCUPANT JudgeContent(const std::string& head, int64_t size, uint8_t kind);
    // The header and the archive as a file's bytes.
    static std::string FileBytes(CSerializer& archive, uint8_t kind);
    // The header and the archive through the place, through ReplaceAt. TRUE ON FAILURE.
    bool WriteArchive(const platform::FilePlace& place, const std::string& name, CSerializer& archive, uint8_t kind,
                      bool setAsideForeign = false);
    // Replaces the file in the place by the pieces. TRUE ON FAILURE (logged).
    bool WriteAt(const platform::FilePlace& place, const std::string& name,
                 std::initializer_list<std::string_view> pieces, platform::WRITE_PURPOSE purpose);
    // TRUE (logged) when a stranger's playthrough may not change the file in the place.
    bool RefusesGuestWrite(const platform::FilePlace& place, platform::WRITE_PURPOSE purpose, const std::string& name);
    // The file's whole contents. TRUE ON FAILURE; opened is set when the file could be opened.
    // A file larger than kMaxFileSize is refused before anything is read (logged), as is one too
    // short to be a save file or one that cannot be read whole (logged as damaged).
    bool ReadWholeFile(const std::string& name, std::shared_ptr<CMemory>& bytes, bool& opened);
    // The save directory as a native absolute path; "" when the setting is missing or
    // relative, since relative names would then depend on wherever the process stands.
    static std::string GetSaveDirectory();
    // One of our UTF-8 messages in the game's charset.
    std::string GameText(const char* utf8Message) const;
    void CallHook(ISaveDataHost::HOOK hook, const std::string& name);
    // Logs one of our UTF-8 messages at level 1, followed by the file name.
    void LogFailure(const char* utf8Message, const std::string& name);

    CRecords m_records;
    ISaveDataHost& m_host;
    CMemoryBudget m_keptBudget{kKeptBound};
    // The size of the slot file being read.
    uint64_t m_readingBytes = 0;
    // Set when the reading of a slot refused it and told why in the log itself.
    bool m_refusalTold = false;
    // Set while a slot is being read.
    bool m_readingSlot;
    // Whether that slot is a stranger's.
    bool m_readingStranger = false;
    // Set when the last read of "saveg.dat" or "system.dat" found the file but could not read it,
    // cleared when it was read or written: the damage a store reports without reading the file.
    bool m_globalReadFailed;
    bool m_systemReadFailed;
    CSlotSeal m_seal;
    CGuestPlay m_guest{m_seal};
};

} // namespace vordane
