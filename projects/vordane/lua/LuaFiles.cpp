#include "projects/vordane/lua/LuaFiles.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/Folder.h"
#include "platform/os/Path.h"
#include "platform/os/PrivateFolder.h"
#include "platform/os/ProgramPath.h"
#include "projects/vordane/lua/ILuaEngine.h"

namespace vordane {

namespace {

enum FUNCTION {
    FUNCTION_OPEN,
    FUNCTION_LINES,
    FUNCTION_INPUT,
    FUNCTION_OUTPUT,
    FUNCTION_REMOVE,
    FUNCTION_RENAME,
    // A program started by a command (os.execute, io.popen), which may change any file.
    FUNCTION_COMMAND,
};

struct Guarded {
    const char* library;
    const char* name;
    FUNCTION function;
};

const Guarded kGuarded[] = {
    {"io", "open", FUNCTION_OPEN},     {"io", "lines", FUNCTION_LINES},   {"io", "input", FUNCTION_INPUT},
    {"io", "output", FUNCTION_OUTPUT}, {"os", "remove", FUNCTION_REMOVE}, {"os", "rename", FUNCTION_RENAME},
    {"os", "execute", FUNCTION_COMMAND}, {"io", "popen", FUNCTION_COMMAND},
};

// The upvalues of a guarded function: the host, Lua's own function, which one it is, and Lua's own
// io.open.
const int kHostUpvalue = 1;
const int kOriginalUpvalue = 2;
const int kFunctionUpvalue = 3;
const int kOpenerUpvalue = 4;

const char* const kPlayersFolder =
    "プレイヤーの鍵のあるフォルダは、ゲームのLuaから開くことも変えることもできないため、無視します。 file:";
const char* const kThroughLink =
    "ゲームとセーブのフォルダの中では、Luaはシンボリックリンクを通って書き込めないため、無視します。 file:";

// Lua's own function with the arguments as they came.
int CallOriginal(lua_State* L)
{
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(kOriginalUpvalue));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

// nil and the refusal, as the guard has always answered.
int PushRefused(lua_State* L, const std::string& name)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: refused", name.c_str());
    return 2;
}

int Refuse(lua_State* L, ILuaEngine& host, const char* message, const std::string& name)
{
    host.Log(1, "[Lua] " + host.GameText(message) + name);
    return PushRefused(L, name);
}

// nil, the message and the system's number, as Lua's own functions fail.
int PushFailure(lua_State* L, const std::string& name, int error)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", name.c_str(), std::strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

// A file handle of Lua's io library, made as the library makes its own: a userdata holding the
// stream (none yet) under the library's "FILE*" metatable, so that its methods and io.type know
// it, and with the environment of the library's functions, whose __close closing and collecting
// it call.
FILE** NewFileHandle(lua_State* L)
{
    FILE** handle = static_cast<FILE**>(lua_newuserdata(L, sizeof(FILE*)));
    *handle = nullptr;
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_setmetatable(L, -2);
    lua_getfenv(L, lua_upvalueindex(kOriginalUpvalue));
    lua_setfenv(L, -2);
    return handle;
}

// The game's or the save folder that the path lies below by its name (the deeper one when one
// holds the other), and the rest of the path below it. TRUE when it lies below neither.
bool FindFolderBelow(const std::string& path, const ILuaEngine::FileFolders& folders, std::string& root,
                     std::string& below)
{
    const std::vector<std::string> steps = platform::PathSteps(path);
    size_t depth = 0;
    for (const std::string* folder : {&folders.save, &folders.game}) {
        const std::vector<std::string> folderSteps = platform::PathSteps(*folder);
        if (!folderSteps.empty() && folderSteps.size() > depth && steps.size() > folderSteps.size() &&
            std::equal(folderSteps.begin(), folderSteps.end(), steps.begin())) {
            root = *folder;
            depth = folderSteps.size();
        }
    }
    if (depth == 0) {
        return true;
    }
    below.clear();
    for (size_t i = depth; i < steps.size(); ++i) {
        below += (i == depth ? "" : "/") + steps[i];
    }
    return false;
}

enum PLACE { PLACE_OPENED, PLACE_FAILED, PLACE_THROUGH_LINK };

// Where a change by the game's Lua goes: below the game's or the save folder, reached from that
// folder one part at a time, never through a link (a zip may have left one anywhere there);
// elsewhere as Lua's own functions reach it, a link at the leaf followed for followLeafLinks.
PLACE OpenPlace(const std::string& name, const ILuaEngine::FileFolders& folders, bool followLeafLinks,
                platform::FilePlace& place, int& error)
{
    error = ENOENT;
    const std::string path = platform::MakeAbsolutePath(name);
    std::string root;
    std::string below;
    if (path.empty()) {
        return PLACE_FAILED;
    }
    if (FindFolderBelow(path, folders, root, below)) {
        return platform::OpenPlaceOf(path, followLeafLinks, place, error) ? PLACE_FAILED : PLACE_OPENED;
    }
    switch (platform::OpenPlaceBelow(root, below, false, place, true)) {
    case platform::FOLDER_OPENED:
        return PLACE_OPENED;
    case platform::FOLDER_REFUSED:
        return PLACE_THROUGH_LINK;
    default:
        return PLACE_FAILED;
    }
}

// io.open for reading, io.lines: Lua's own function opens the file (through links, as a game may
// keep its files behind one), and what it opened is judged.
int ReadAndJudge(lua_State* L, ILuaEngine& host, const platform::PrivateFolder& player, const std::string& name,
                 FUNCTION function)
{
    const int results = CallOriginal(L);
    FILE** handle = nullptr;
    if (results > 0 && function == FUNCTION_LINES) {
        // io.lines keeps the file it opened as its iterator's first upvalue.
        if (lua_getupvalue(L, -results, 1) != nullptr) {
            handle = static_cast<FILE**>(lua_touserdata(L, -1));
            lua_pop(L, 1);
        }
    } else if (results > 0) {
        handle = static_cast<FILE**>(lua_touserdata(L, -results));
    }
    if (handle == nullptr || *handle == nullptr || !player.Holds(*handle)) {
        return results;
    }
    std::fclose(*handle);
    *handle = nullptr;
    return Refuse(L, host, kPlayersFolder, name);
}

// io.input(name): the file is opened and judged before it becomes the default input, so that a
// refusal leaves the one before in place.
int OpenInput(lua_State* L, ILuaEngine& host, const platform::PrivateFolder& player, const std::string& name)
{
    lua_pushvalue(L, lua_upvalueindex(kOpenerUpvalue));
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return CallOriginal(L);
    }
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "r");
    lua_call(L, 2, 2);
    FILE** handle = static_cast<FILE**>(lua_touserdata(L, -2));
    if (handle == nullptr || *handle == nullptr) {
        // As io.input fails on a file it cannot open.
        const char* message = lua_tostring(L, -1);
        return luaL_argerror(L, 1, message != nullptr ? message : name.c_str());
    }
    lua_pop(L, 1);
    if (player.Holds(*handle)) {
        std::fclose(*handle);
        *handle = nullptr;
        return Refuse(L, host, kPlayersFolder, name);
    }
    lua_pushvalue(L, lua_upvalueindex(kOriginalUpvalue));
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    return 1;
}

// The place a change of the name (a write, a removal, a rename) goes to, when it may go there: 0.
// Otherwise the answer is pushed, and its count returned: a folder on the way that is a link, a
// place in the player's data folder (refused, logged), or one that cannot be reached (failed, in
// the name of failedName).
int PlaceForChange(lua_State* L, ILuaEngine& host, const ILuaEngine::FileFolders& folders,
                   const platform::PrivateFolder& player, const std::string& name, bool create,
                   const std::string& failedName, platform::FilePlace& place)
{
    int error = 0;
    switch (OpenPlace(name, folders, create, place, error)) {
    case PLACE_THROUGH_LINK:
        return Refuse(L, host, kThroughLink, name);
    case PLACE_FAILED:
        return PushFailure(L, failedName, error);
    default:
        break;
    }
    return player.Guards(place) ? Refuse(L, host, kPlayersFolder, name) : 0;
}

// io.open for writing, appending or updating, and io.output(name).
int OpenForWriting(lua_State* L, ILuaEngine& host, const ILuaEngine::FileFolders& folders,
                   const platform::PrivateFolder& player, const std::string& name, const std::string& mode,
                   bool asOutput)
{
    // Made before the file is opened, as the library does: running out of memory here leaves no
    // stream open.
    FILE** handle = NewFileHandle(L);
    platform::FilePlace place;
    if (const int answered = PlaceForChange(L, host, folders, player, name, true, name, place)) {
        return answered;
    }
    int error = 0;
    bool held = false;
    FILE* file = platform::OpenFileAt(place, mode, error, [&player, &held](int descriptor) {
        held = player.Holds(descriptor);
        return held;
    });
    if (file == nullptr) {
        return held ? Refuse(L, host, kPlayersFolder, name) : PushFailure(L, name, error);
    }
    *handle = file;
    if (asOutput) {
        lua_pushvalue(L, lua_upvalueindex(kOriginalUpvalue));
        lua_pushvalue(L, -2);
        lua_call(L, 1, 1);
    }
    return 1;
}

int RemoveFile(lua_State* L, ILuaEngine& host, const ILuaEngine::FileFolders& folders,
               const platform::PrivateFolder& player, const std::string& name)
{
    platform::FilePlace place;
    if (const int answered = PlaceForChange(L, host, folders, player, name, false, name, place)) {
        return answered;
    }
    int error = 0;
    if (platform::RemoveAt(place, error)) {
        return PushFailure(L, name, error);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int RenameFile(lua_State* L, ILuaEngine& host, const ILuaEngine::FileFolders& folders,
               const platform::PrivateFolder& player, const std::string (&names)[2])
{
    platform::FilePlace places[2];
    for (int i = 0; i < 2; ++i) {
        // Lua's own os.rename names the file renamed whichever name failed.
        if (const int answered = PlaceForChange(L, host, folders, player, names[i], false, names[0], places[i])) {
            return answered;
        }
    }
    int error = 0;
    if (platform::RenameAt(places[0], places[1], error)) {
        return PushFailure(L, names[0], error);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int GuardedCall(lua_State* L)
{
    auto* host = static_cast<ILuaEngine*>(lua_touserdata(L, lua_upvalueindex(kHostUpvalue)));
    const FUNCTION function = static_cast<FUNCTION>(lua_tointeger(L, lua_upvalueindex(kFunctionUpvalue)));
    if (function == FUNCTION_COMMAND) {
        const char* command = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
        return host != nullptr && host->RefusesLuaCommand(command) ? PushRefused(L, command) : CallOriginal(L);
    }
    const int count = function == FUNCTION_RENAME ? 2 : 1;
    std::string names[2];
    for (int index = 1; index <= count; ++index) {
        // A file handle (io.input(file)), no argument or a wrong one names no file: Lua's own
        // function answers it.
        const int type = lua_type(L, index);
        if (host == nullptr || (type != LUA_TSTRING && type != LUA_TNUMBER)) {
            return CallOriginal(L);
        }
        size_t length = 0;
        const char* name = lua_tolstring(L, index, &length);
        names[index - 1].assign(name, length);
    }
    std::string mode = function == FUNCTION_OUTPUT ? "w" : "r";
    if (function == FUNCTION_OPEN && !lua_isnoneornil(L, 2)) {
        if (!lua_isstring(L, 2)) {
            return CallOriginal(L);
        }
        mode = lua_tostring(L, 2);
    }
    const bool writes = function == FUNCTION_OUTPUT || function == FUNCTION_REMOVE || function == FUNCTION_RENAME ||
        (function == FUNCTION_OPEN && mode.find_first_of("wa+") != std::string::npos);
    for (int index = 0; index < count; ++index) {
        if (host->RefusesLuaFile(names[index], writes)) {
            return PushRefused(L, names[index]);
        }
    }
    const ILuaEngine::FileFolders folders = host->GetFileFolders();
    const platform::PrivateFolder player(folders.player);
    switch (function) {
    case FUNCTION_REMOVE:
        return RemoveFile(L, *host, folders, player, names[0]);
    case FUNCTION_RENAME:
        return RenameFile(L, *host, folders, player, names);
    case FUNCTION_INPUT:
        return OpenInput(L, *host, player, names[0]);
    case FUNCTION_OPEN:
    case FUNCTION_OUTPUT:
        if (writes) {
            return OpenForWriting(L, *host, folders, player, names[0], mode, function == FUNCTION_OUTPUT);
        }
        return ReadAndJudge(L, *host, player, names[0], function);
    default:
        return ReadAndJudge(L, *host, player, names[0], function);
    }
}

} // namespace

void GuardLuaFiles(lua_State* L, ILuaEngine& host)
{
    // Lua's own io.open, taken before it is guarded, for io.input's guard.
    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "open");
        lua_remove(L, -2);
    }
    const int opener = lua_gettop(L);
    for (const Guarded& guarded : kGuarded) {
        lua_getglobal(L, guarded.library);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_getfield(L, -1, guarded.name);
        if (!lua_isfunction(L, -1)) {
            lua_pop(L, 2);
            continue;
        }
        lua_pushlightuserdata(L, &host);
        lua_insert(L, -2);
        lua_pushinteger(L, guarded.function);
        lua_pushvalue(L, opener);
        lua_pushcclosure(L, GuardedCall, 4);
        lua_setfield(L, -2, guarded.name);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

} // namespace vordane
