#pragma once

#include <memory>
#include <string>

namespace vordane {

class CDynamicVariables;
class CIni;

// Reads "system.ini" (a loose file, else the packs) into the settings store: every key of
// section "WINDOWS" as an "ini." name, each with its built-in default when the file or the
// key is missing. Called once at start-up, after the root pack is known.
void LoadSystemIni();

// Applies the 19 keys of "system.ini" from the given section; each key's current value in
// the store is its default.
void ApplyIniSection(CDynamicVariables* store, const std::shared_ptr<CIni>& ini, const std::string& section);

} // namespace vordane
