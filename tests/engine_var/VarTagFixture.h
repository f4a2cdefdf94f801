#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/engine_text/TextTagFixture.h"

namespace vordane::vartest {

typedef std::map<std::string, std::string> Params;

// A booted engine over the software stage, logging errors and warnings only (no trace),
// with [var] run directly as a block of main.iet's line 7.
class VarTagTest : public texttest::TextTagTest {
protected:
    // Boots on the script (nothing but the font header when empty). A UTF-8 game when utf8.
    void StartGame(const std::string& script = std::string(), bool utf8 = false);
    // Runs one tag as a script block of line 7, not replaying.
    void ScriptTag(const std::string& name, const Params& params);
    void Var(const Params& params) { ScriptTag("var", params); }

    bool Has(const std::string& name) const;
    std::string Text(const std::string& name) const;
    int32_t Int(const std::string& name) const;
    // The elements name.0 ... of the array, as many as name.size says.
    std::vector<std::string> Array(const std::string& name) const;
    // Every global variable as name to text.
    std::map<std::string, std::string> All() const;
    // The log lines of the scenario's errors and warnings since the last call.
    std::vector<std::string> TakeLog();
};

} // namespace vordane::vartest
