/*
 * Keeps three maps in step: the file reached to the name its script is stored under, earlier
 * spellings to that stored name, and names that found no script to why. CLoading marks a file as
 * loading for the life of its scope. CPass lets misses be kept only within its scope. The
 * generation rises when a file is stored, when kept misses are dropped and on Clear, so a caller
 * can compare it and rebuild what it worked out from names.
 */
#include "projects/vordane/engine/CScriptLookup.h"

#include <utility>

namespace vordane {

const std::string* CScriptLookup::FindSpelling(const std::string& spelling) const
{
    const auto found = m_spellings.find(spelling);
    return found != m_spellings.end() ? &found->second : nullptr;
}

const std::string* CScriptLookup::FindFile(const std::string& reached) const
{
    const auto found = m_files.find(reached);
    return found != m_files.end() ? &found->second : nullptr;
}

void CScriptLookup::RememberSpelling(const std::string& spelling, const std::string& stored)
{
    // Full memory is dropped whole, not trimmed: the 4097th spelling starts an empty map. emplace
    // keeps the first stored name of a spelling already present.
    if (m_spellings.size() >= kMaxSpellings) {
        m_spellings.clear();
    }
    m_spellings.emplace(spelling, stored);
}

void CScriptLookup::StoreFile(const std::string& reached, const std::string& stored)
{
    // Whole or not at all, should memory run out: never a file that leads to an empty name.
    const auto found = m_files.find(reached);
    if (found != m_files.end()) {
        found->second = stored;
    } else {
        m_files.emplace(reached, stored);
    }
    // Rises on overwrite too, even with the same stored name.
    ++m_generation;
}

CScriptLookup::CLoading::CLoading(CScriptLookup& lookup, std::string reached)
    : m_lookup(lookup),
      m_reached(std::move(reached))
{
    m_lookup.m_loading.insert(m_reached);
}

CScriptLookup::CLoading::~CLoading()
{
    m_lookup.m_loading.erase(m_reached);
}

bool CScriptLookup::IsLoading(const std::string& reached) const
{
    return m_loading.count(reached) != 0;
}

const CScriptLookup::Miss* CScriptLookup::FindMiss(const std::string& name) const
{
    const auto found = m_misses.find(name);
    return found != m_misses.end() ? &found->second : nullptr;
}

void CScriptLookup::KeepMiss(const std::string& name, const Miss& miss)
{
    // Outside a CPass, or with 4096 misses kept, the miss is not kept; a name already kept keeps
    // its first miss.
    if (m_keepMisses && m_misses.size() < kMaxMisses) {
        m_misses.emplace(name, miss);
    }
}

void CScriptLookup::ForgetMisses()
{
    // Nothing kept, nothing to look for again: what was worked out stays good.
    if (m_misses.empty()) {
        return;
    }
    m_misses.clear();
    ++m_generation;
}

// The keep flag in force before the pass is saved and put back in the destructor.
CScriptLookup::CPass::CPass(CScriptLookup& lookup) : m_lookup(lookup), m_kept(lookup.m_keepMisses)
{
    m_lookup.ForgetMisses();
    m_lookup.m_keepMisses = true;
}

CScriptLookup::CPass::~CPass()
{
    m_lookup.m_keepMisses = m_kept;
    m_lookup.ForgetMisses();
}

void CScriptLookup::Clear()
{
    m_files.clear();
    m_spellings.clear();
    m_misses.clear();
    ++m_generation;
}

} // namespace vordane
