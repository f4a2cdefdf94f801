#pragma once

// Where the names of scripts have led in this run of the program. A script is parsed once, and
// its [lua] blocks run once, whatever spelling reaches it ("sub", "./sub.iet", "d/../sub.iet",
// "SUB.IET"): the file reached (GameCode.h) leads to the name it was stored under, and the
// spellings met on the way are remembered so that the next time costs no look-up on the disk.
// Names that led to no script are kept while the interpreter runs, and forgotten whenever a
// script may have appeared. Everything here is bounded: a slot can offer any number of names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vordane {

class CScriptLookup {
public:
    // Why a name led to no script (a GAME_CODE of GameCode.h), and the file name tried.
    struct Miss {
        int32_t code;
        std::string candidate;
    };

    // Spellings remembered besides the stored names. When they are all taken the memory starts
    // afresh: every spelling still works, the next use of each costs one look-up on the disk.
    static constexpr std::size_t kMaxSpellings = 4096;
    // Misses kept in one run of the interpreter; past that a name is looked for each time.
    static constexpr std::size_t kMaxMisses = 4096;

    // The stored name of a spelling met before; nullptr when none is known.
    const std::string* FindSpelling(const std::string& spelling) const;
    // The stored name of the script read from a file; nullptr when it was never stored.
    const std::string* FindFile(const std::string& reached) const;
    void RememberSpelling(const std::string& spelling, const std::string& stored);
    // A script read from the file is stored under the name.
    void StoreFile(const std::string& reached, const std::string& stored);

    // The files whose [lua] blocks run right now: a name that reaches one of them finds nothing
    // yet. Stays marked for as long as the scope lives, also when an exception leaves it.
    class CLoading {
    public:
        CLoading(CScriptLookup& lookup, std::string reached);
        ~CLoading();
        CLoading(const CLoading&) = delete;
        CLoading& operator=(const CLoading&) = delete;

    private:
        CScriptLookup& m_lookup;
        std::string m_reached;
    };
    bool IsLoading(const std::string& reached) const;

    const Miss* FindMiss(const std::string& name) const;
    // Kept only while a run of the interpreter keeps misses (CPass).
    void KeepMiss(const std::string& name, const Miss& miss);
    void ForgetMisses();
    // One run of the interpreter: misses are kept from its start to its end, and forgotten at both.
    class CPass {
    public:
        explicit CPass(CScriptLookup& lookup);
        ~CPass();
        CPass(const CPass&) = delete;
        CPass& operator=(const CPass&) = delete;

    private:
        CScriptLookup& m_lookup;
        bool m_kept;
    };

    // Changes whenever a name may lead to another script than before (a file stored, misses
    // forgotten), so that what was worked out from names can be worked out again.
    uint64_t GetGeneration() const { return m_generation; }

    // Forgets every file, spelling and miss (the scripts are read again).
    void Clear();

private:
    std::unordered_map<std::string, std::string> m_files;
    std::unordered_map<std::string, std::string> m_spellings;
    std::unordered_set<std::string> m_loading;
    std::unordered_map<std::string, Miss> m_misses;
    bool m_keepMisses = false;
    uint64_t m_generation = 0;
};

} // namespace vordane
