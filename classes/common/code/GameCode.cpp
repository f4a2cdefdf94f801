#include "classes/common/code/GameCode.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "classes/common/file/CFile.h"
#include "classes/common/pack/CVordanePackFile.h"
#include "classes/common/pack/GameNames.h"
#include "classes/common/script/CVordaneParser.h"
#include "platform/os/Directory.h"
#include "platform/os/Library.h"
#include "platform/os/PathInside.h"

namespace vordane {

const char* const kScriptOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、スクリプトとして読み込みません。 file:";
const char* const kPluginOutsideGame =
    "ゲームのフォルダの外、またはセーブのフォルダにあるため、プラグインとして読み込みません。 file:";
const char* const kSaveFileIsNoScript = "セーブデータはスクリプトとして読み込めません。";
const char* const kPictureIsNoScript = "画像はスクリプトとして読み込めません。";

namespace {

struct GameCode {
    // size bytes and a terminating zero.
    std::unique_ptr<char[]> text;
    uint32_t size = 0;
    // Read from a file on disk rather than from a pack.
    bool loose = false;
};

bool StartsAsSaveFile(const char* text, uint32_t size)
{
    return size >= 3 && text[0] == 'B' && text[1] == 'O' && text[2] == 'W';
}

// The signature every PNG file begins with.
bool StartsAsPicture(const char* text, uint32_t size)
{
    static const char kPng[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    return size >= sizeof kPng && std::memcmp(text, kPng, sizeof kPng) == 0;
}

// The file an open loose file or pack entry is: its path on disk, or the pack's path and the
// place of the entry in it. A path never holds a zero byte, so the two kinds never meet.
std::string FileReached(CFile& file, bool loose, CVordanePackFile& packed)
{
    if (loose) {
        return file.GetOpenedPath();
    }
    std::string reached = file.GetOpenedPath();
    reached += '\0';
    reached += std::to_string(packed.GetEntryOffset());
    return reached;
}

// The raw read of code, for every kind of it. A loose file is opened by the very path the rule
// judged; an entry of a pack is judged by the file its pack was opened from. With known, a file
// it knows is judged and named in reached but not read: code stays empty.
GAME_CODE ReadGameCode(const std::string& name, GameCode& code, std::string* reached = nullptr,
                       const std::function<bool(const std::string&)>& known = nullptr)
{
    const GameNamePlace where = PlaceOfGameName(name);
    if (where.place == GAME_NAME_REFUSED) {
        return GAME_CODE_REFUSED;
    }
    CFile loose;
    CVordanePackFile packed;
    CFile* file = &packed;
    if (where.place == GAME_NAME_INSIDE && !loose.OpenNative(where.native)) {
        file = &loose;
    } else if (packed.OpenPacked(where.place == GAME_NAME_INSIDE ? where.Joined('/').c_str() : name.c_str())) {
        return where.place == GAME_NAME_INSIDE ? GAME_CODE_MISSING : GAME_CODE_OUTSIDE;
    }
    // A link in the game folder is followed, but not into a save folder of its own.
    if (IsInSaveFolder(file->GetOpenedPath())) {
        return GAME_CODE_REFUSED;
    }
    const int32_t size = file->GetSize();
    if (size < 0) {
        return GAME_CODE_MISSING;
    }
    if (reached != nullptr) {
        *reached = FileReached(*file, file == &loose, packed);
        if (known && known(*reached)) {
            return GAME_CODE_READ;
        }
    }
    // Read straight into memory that nothing has written yet: filling it first would touch every
    // page twice.
    code.text.reset(new char[static_cast<std::size_t>(size) + 1]);
    code.size = file->Read(code.text.get(), static_cast<uint32_t>(size));
    code.text[code.size] = '\0';
    code.loose = file == &loose;
    // A save file holds text a player typed or a slot brought (variables, page text): read as
    // code, that text would run.
    if (StartsAsSaveFile(code.text.get(), code.size)) {
        code.text.reset();
        code.size = 0;
        return GAME_CODE_SAVE_FILE;
    }
    // Nor a screenshot: a stranger's playthrough may make one under any new name, and its
    // pixels are what the slot drew.
    if (StartsAsPicture(code.text.get(), code.size)) {
        code.text.reset();
        code.size = 0;
        return GAME_CODE_PICTURE;
    }
    return GAME_CODE_READ;
}

GAME_CODE OpenPluginFile(const std::string& name, void*& library)
{
    // Only the game's own files, by a name that stays in its folder whatever it meets on the way.
    if (platform::LeavesDirectory(name)) {
        return GAME_CODE_OUTSIDE;
    }
    const GameNamePlace where = PlaceOfGameName(name);
    if (where.place != GAME_NAME_INSIDE) {
        return where.place == GAME_NAME_REFUSED ? GAME_CODE_REFUSED : GAME_CODE_OUTSIDE;
    }
    // Judged before it loads: a library's initialisers run as it loads.
    if (IsInSaveFolder(where.native)) {
        return GAME_CODE_REFUSED;
    }
    // Told apart from a file that does not load, so that a name the game misspelt, or a file only
    // a pack holds, can be reported as missing.
    if (platform::GetPathKind(where.native) != platform::PATH_FILE) {
        return GAME_CODE_MISSING;
    }
    library = platform::OpenLibrary(where.native);
    return library != nullptr ? GAME_CODE_READ : GAME_CODE_NO_LIBRARY;
}

// A name a C++ compiler made stands for a function of other arguments than the caller passes.
bool IsCppName(const std::string& name)
{
    return name.compare(0, 2, "_Z") == 0;
}

bool EndsWithDll(const std::string& name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return tail == ".dll";
}

} // namespace

GAME_CODE ReadGameScript(const std::string& name, int charsetKind, std::unique_ptr<CVordaneParser>& parser,
                         std::string* reached, const std::function<bool(const std::string&)>& known)
{
    GameCode code;
    const GAME_CODE result = ReadGameCode(name, code, reached, known);
    if (result == GAME_CODE_READ && code.text) {
        parser = std::make_unique<CVordaneParser>(name);
        // The parser keeps the text: the blocks of text runs refer to it rather than copy it.
        parser->InitWithText(std::move(code.text), charsetKind);
    }
    return result;
}

GAME_CODE LoadGameLua(lua_State* L, const std::string& name, int& status)
{
    GameCode code;
    const GAME_CODE result = ReadGameCode(name, code);
    if (result != GAME_CODE_READ) {
        return result;
    }
    const char* text = code.text.get();
    size_t size = code.size;
    std::string chunkName = name;
    if (code.loose) {
        // As Lua's file loader: "@" names a file, and a first line starting with "#" is
        // skipped, keeping its line end so that line numbers stay.
        chunkName = "@" + name;
        if (size > 0 && text[0] == '#') {
            const void* end = std::memchr(text, '\n', size);
            const size_t skipped = end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : size;
            text += skipped;
            size -= skipped;
        }
    }
    status = luaL_loadbuffer(L, text, size, chunkName.c_str());
    return GAME_CODE_READ;
}

int LoadLuaText(lua_State* L, const std::string& text)
{
    return luaL_loadstring(L, text.c_str());
}

GAME_CODE OpenGamePlugin(const std::string& name, void*& library)
{
    library = nullptr;
    const GAME_CODE result = OpenPluginFile(name, library);
    // A game made for Windows may ship its ".dll" beside the ".so".
    if ((result == GAME_CODE_MISSING || result == GAME_CODE_NO_LIBRARY) && EndsWithDll(name)) {
        const GAME_CODE shared = OpenPluginFile(name.substr(0, name.size() - 4) + ".so", library);
        return shared == GAME_CODE_MISSING ? result : shared;
    }
    return result;
}

void* FindPluginMethod(void* library, const std::string& name, bool* refused)
{
    if (refused != nullptr) {
        *refused = false;
    }
    void* address = platform::FindLibrarySymbol(library, name);
    if (address == nullptr) {
        return nullptr;
    }
    // "Delete" frees its argument: called as a method it would free the engine's text, and as a
    // Lua function the Lua state. Any name whose address the loader resolves to it is the same
    // function, also to a version of it that the bare name does not find ("Delete@V1").
    std::vector<void*> deletes;
    platform::FindLibraryDefinitions(library, "Delete", deletes);
    if (name == "Delete" || IsCppName(name) || std::find(deletes.begin(), deletes.end(), address) != deletes.end()) {
        if (refused != nullptr) {
            *refused = true;
        }
        return nullptr;
    }
    return address;
}

bool IsLuaModuleEntry(const std::string& name)
{
    return name.compare(0, 8, "luaopen_") == 0;
}

bool IsLuaModuleEntryAddress(void* library, void* address)
{
    std::vector<void*> entries;
    platform::FindLibraryDefinitions(library, "luaopen_", entries, true);
    return address != nullptr && std::find(entries.begin(), entries.end(), address) != entries.end();
}

void* FindPluginDelete(void* library)
{
    void* address = platform::FindLibrarySymbol(library, "Delete");
    if (address != nullptr) {
        return address;
    }
    // A plug-in that keeps only an older version ("Delete@V1") frees its texts with that one.
    std::vector<void*> deletes;
    platform::FindLibraryDefinitions(library, "Delete", deletes);
    return deletes.empty() ? nullptr : deletes.front();
}

void ClosePlugin(void* library)
{
    platform::CloseLibrary(library);
}

} // namespace vordane
