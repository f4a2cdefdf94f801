#pragma once

#include "classes/common/archive/ISerializable.h"
#include "classes/common/script/CCompute.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vordane {

class CSerializer;

// The engine's variable store. Reads look in the top local scope first (calls and macros push
// one each), writes always go to the store's own map. By name prefix: "g." is global data,
// "s." system data, "t." never saved, anything else belongs to the save slot.
class CVordaneVariables : public CCompute, public ISerializable
{
public:
    // No more scopes are open at once than calls, and the engine bounds its nested calls by
    // this. Each scope is a store of its own, far larger than the few bytes that save it, so a
    // saved store holding more (all its levels together) is refused by its count unread.
    static constexpr uint32_t kMaxScopes = 1000;

    // What a write by name reaches in this store: the variable of the name, also the variables
    // named with it followed by "." (an array's elements and size, the fields of a service's
    // result), or what Erase removes ("" everything, a stored name that variable, else the
    // variables named with it followed by ".").
    enum WRITE_REACH : int32_t {
        WRITES_NAME = 0,
        WRITES_NAME_AND_BELOW,
        ERASES,
    };

    // The names the global data ("saveg.dat") and the system data ("system.dat") keep begin
    // with these, compared byte for byte; a save slot keeps none of them.
    static constexpr const char* kGlobalPrefix = "g.";
    static constexpr const char* kSystemPrefix = "s.";

    // Whether the global or the system data keep the variable.
    static bool IsGlobalOrSystem(const std::string& name);
    // Whether a write by the name, reaching as told, may change a variable that the global or
    // system data keep.
    static bool ReachesGlobalOrSystem(const std::string& name, WRITE_REACH reach);

    CVordaneVariables();
    ~CVordaneVariables() override;

    CVariant* Find(const std::string& name) override;
    int GetInt(const std::string& name) override;
    std::string GetText(const std::string& name) override;
    // An unchanged value changes nothing (not even its form); a changed "g." value marks the
    // global data dirty. A value written while a save's blocks run (a memory budget in force)
    // is charged for as long as it stands (ChargeWrites); TRUE, and nothing changed, when the
    // budget refuses it. False otherwise.
    bool SetInt(const std::string& name, int value) override;
    bool SetText(const std::string& name, const std::string& text) override;

    // What a variable takes beside its name and text: its entry in the store and its charge.
    static constexpr uint64_t kVariableBytes = 352;
    // What a save writes of a variable beside its name and text.
    static constexpr uint64_t kKeptVariableBytes = 8;
    // Whether a save slot keeps the variable: none of "g.", "s." and "t." begins its name.
    static bool IsKeptBySlot(const std::string& name);
    // Charges, in place of what charge held, count variables named like firstName (the same
    // prefix), of nameBytes of names and textBytes of text all together (keptTextBytes as a save
    // writes them), as a save's blocks write them: their memory to the budget in force, and when
    // a slot keeps them, what a save writes of them to its kept budget. TRUE when refused.
    // Nothing without a budget in force.
    static bool ChargeWrites(const std::string& firstName, uint64_t count, uint64_t nameBytes, uint64_t textBytes,
                             uint64_t keptTextBytes, CKeptCharge& charge);

    // A file's last-write time (local calendar fields, as GetFileUpdateTime gives them),
    // formatted by the pattern, as the text of `name`. The pattern's yyyy (else yy), MM (else M),
    // dd (else d), hh (else h), mm (else m) and ss (else s) become the year, month 1-12, day, hour
    // 0-23, minute and second, the doubled forms with two digits; an empty pattern is
    // "yyyy/MM/dd hh:mm:ss". The file itself is read by the var tag's service, which sits above
    // the machine helpers that this store may not call.
    void SetFileUpdateTime(const std::string& name, const std::tm& time, const std::string& pattern);

    // A new empty scope on top, with this store's character-set kind; owned by the store.
    CVordaneVariables* PushScope();
    // Deletes the top scope; nothing when there is none.
    void PopScope();
    // Deletes every scope.
    void ClearScopes();
    // Deletes the bottom scope, that of the oldest call; nothing when there is none.
    void DropOldestScope();
    std::size_t GetScopeCount() const { return m_scopes.size(); }
    CVordaneVariables* GetTopScope();

    // The indices, ascending, of the elements array.0 ... array.(count - 1) that Find reaches,
    // each named with its index as decimal digits alone. The work follows what is stored, not
    // count (a size a save may have set to two billion): each index is looked up only when there
    // are no fewer variables than indices, else the stored names are read once.
    void FindElements(const std::string& array, int32_t count, std::vector<int32_t>& indices);

    bool IsSystemDirty() const;
    void SetSystemDirty(bool dirty);

    // One map field (name to text) of every own variable whose name begins with the prefix.
    void SavePrefixed(CSerializer* archive, const std::string& prefix, int32_t id);
    // Sets each name of that map field that begins with the prefix as text in the own map; others
    // stay. The field's names without the prefix are set nowhere and added to leftOut.
    void LoadPrefixed(CSerializer* archive, int32_t id, const std::string& prefix, std::vector<std::string>& leftOut);

    // Field 1 quote characters, field 2 the slot's variables (no "g.", "s.", "t."), field 3 the
    // local scopes bottom first.
    void Save(CSerializer* archive) override;
    // Replaces the own map by the slot's variables of field 2 (names with "g.", "s." or "t." are
    // left out, as Save leaves them out), and the scopes by field 3 when present. Scopes beyond
    // kMaxScopes are refused before any is made, which marks the archive damaged.
    void Load(CSerializer* archive) override;

private:
    // The charge of a write of the name whose value takes textBytes as text (keptTextBytes as a
    // save writes it), taken in place of the variable's own. TRUE when refused.
    bool ChargeWrite(const std::string& name, std::size_t textBytes, std::size_t keptTextBytes);

    std::deque<std::unique_ptr<CVordaneVariables>> m_scopes;
    bool m_systemDirty = false;
};

} // namespace vordane
