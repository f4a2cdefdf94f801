/*
 * Test helpers that boot the engine on a scenario, run single tags as script blocks and read the
 * engine's global variables back by name. StartGame must come first, since every other method goes
 * through m_engine. It also empties the log, so TakeLog returns only lines written after boot.
 */
#include "tests/engine_var/VarTagFixture.h"

#include "classes/common/script/CVordaneVariables.h"
#include "classes/common/settings/CDynamicVariables.h"

namespace vordane::vartest {

void VarTagTest::StartGame(const std::string& script, bool utf8)
{
    // The charset is set before Start so that the boot sees it, and it is only written when utf8
    // is true.
    if (utf8) {
        CDynamicVariables::GetInstance()->SetString("ini.Charset", "utf-8");
    }
    Start(script);
    m_engine->SetDebugLevel(2);
    m_log.clear();
}

void VarTagTest::ScriptTag(const std::string& name, const Params& params)
{
    CScriptBlock block(name, 7);
    block.GetParams() = params;
    m_engine->ExecuteTag(block, false);
}

bool VarTagTest::Has(const std::string& name) const
{
    return m_engine->GetVariables()->Find(name) != nullptr;
}

std::string VarTagTest::Text(const std::string& name) const
{
    return m_engine->GetVariables()->GetText(name);
}

int32_t VarTagTest::Int(const std::string& name) const
{
    return m_engine->GetVariables()->GetInt(name);
}

std::vector<std::string> VarTagTest::Array(const std::string& name) const
{
    std::vector<std::string> elements;
    // A size of 0 or below gives an empty vector. A size of 2 reads name.0 and name.1.
    const int32_t size = Int(name + ".size");
    for (int32_t i = 0; i < size; ++i) {
        elements.push_back(Text(name + "." + std::to_string(i)));
    }
    return elements;
}

std::map<std::string, std::string> VarTagTest::All() const
{
    std::map<std::string, std::string> all;
    m_engine->GetVariables()->CopyAll(all);
    return all;
}

std::vector<std::string> VarTagTest::TakeLog()
{
    std::vector<std::string> lines;
    // Swapping leaves m_log empty, so each line is returned only once.
    lines.swap(m_log);
    return lines;
}

} // namespace vordane::vartest
