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
#include <new>
#include <string>
#include <vector>

#include "platform/os/Folder.h"
#include "platform/os/GuestFiles.h"
#include "platform/os/KernelFiles.h"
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
    // A write through a file handle: its write method, and io.write to the default output.
    FUNCTION_WRITE,
    FUNCTION_WRITE_OUTPUT,
    // os.tmpname, which makes a file in the system's temporary folder, and io.tmpfile, which makes
    // one of no name.
    FUNCTION_TEMPORARY_NAME,
    FUNCTION_TEMPORARY_FILE,
};

struct Guarded {
    // A library's global table, or LUA_FILEHANDLE for the methods of a file handle.
    const char* library;
    const char* name;
    FUNCTION function;
};

const Guarded kGuarded[] = {
    {"io", "open", FUNCTION_OPEN},
    {"io", "lines", FUNCTION_LINES},
    {"io", "input", FUNCTION_INPUT},
    {"io", "output", FUNCTION_OUTPUT},
    {"os", "remove", FUNCTION_REMOVE},
    {"os", "rename", FUNCTION_RENAME},
    {"os", "execute", FUNCTION_COMMAND},
    {"io", "popen", FUNCTION_COMMAND},
    {"io", "write", FUNCTION_WRITE_OUTPUT},
    {LUA_FILEHANDLE, "write", FUNCTION_WRITE},
    {"os", "tmpname", FUNCTION_TEMPORARY_NAME},
    {"io", "tmpfile", FUNCTION_TEMPORARY_FILE},
};

// The upvalues of a guarded function: the host, Lua's own function, which one it is, Lua's own io
// functions taken before any was guarded ("open", "output" and a handle's "lines"), what the guard
// keeps (Kept), and what it knows of the file handles it saw made: a table of weak keys holding
// the name a handle was opened by, or true for one made in a stranger's playthrough.
const int kHostUpvalue = 1;
const int kOriginalUpvalue = 2;
const int kFunctionUpvalue = 3;
const int kOwnUpvalue = 4;
const int kKeptUpvalue = 5;
const int kHandlesUpvalue = 6;

const char* const kPlayersFolder =
    "プレイヤーの鍵のあるフォルダは、ゲームのLuaから開くことも変えることもできないため、無視します。 file:";
const char* const kThroughLink =
    "ゲームとセーブのフォルダの中では、Luaはシンボリックリンクを通って書き込めないため、無視します。 file:";
const char* const kNotRegular =
    "ゲームとセーブのフォルダの中では、Luaは通常のファイルのほかは開けないため、無視します。 file:";
const char* const kKernelFile =
    "ゲームとセーブのフォルダの中では、Luaはカーネルが作るファイルや装置を開けないため、ないものとして扱います。 file:";

// The names os.tmpname makes its files by.
const char* const kTemporaryNames = "/tmp/lua_XXXXXX";

// What the guard keeps for the life of the state: the player's data folder, looked through once
// and kept while it stands as it was.
struct Kept {
    platform::PrivateFolder player{std::string()};
};

int CollectKept(lua_State* L)
{
    static_cast<Kept*>(lua_touserdata(L, 1))->~Kept();
    return 0;
}

// What a call of the guard judges by.
struct Guard {
    ILuaEngine& host;
    ILuaEngine::FileFolders folders;
    const platform::PrivateFolder& player;
};

// Lua's own function with the arguments as they came.
int CallOriginal(lua_State* L)
{
    const int arguments = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(kOriginalUpvalue));
    lua_insert(L, 1);
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L);
}

// Lua's own io function of the name, pushed when it is one.
bool PushOwn(lua_State* L, const char* name)
{
    lua_getfield(L, lua_upvalueindex(kOwnUpvalue), name);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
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

// The error io.lines and io.input raise on a file they cannot open, from the failure on top.
int RaiseFailure(lua_State* L)
{
    return luaL_argerror(L, 1, lua_tostring(L, -2));
}

// The file handle of Lua's io library at the index, or nullptr when the value is none.
FILE** ToFileHandle(lua_State* L, int index)
{
    void* data = lua_touserdata(L, index);
    if (data == nullptr || !lua_getmetatable(L, index)) {
        return nullptr;
    }
    luaL_getmetatable(L, LUA_FILEHANDLE);
    const bool handle = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return handle ? static_cast<FILE**>(data) : nullptr;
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
    lua_getfield(L, lua_upvalueindex(kOwnUpvalue), "open");
    lua_getfenv(L, -1);
    lua_setfenv(L, -3);
    lua_pop(L, 1);
    return handle;
}

// Notes what the guard knows of the file handle on top (the name it was opened by, or true).
void Remember(lua_State* L, bool madeByGuest, const std::string& name = std::string())
{
    lua_pushvalue(L, -1);
    if (madeByGuest) {
        lua_pushboolean(L, 1);
    } else {
        lua_pushlstring(L, name.data(), name.size());
    }
    lua_rawset(L, lua_upvalueindex(kHandlesUpvalue));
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

enum VERDICT { VERDICT_KEPT, VERDICT_PLAYERS, VERDICT_NOT_REGULAR, VERDICT_KERNEL };

// Where what the guard opened is judged, by what was opened and before anything of it is read or
// changed: nothing of the player's data folder, and below the game's and the save folder nothing
// but a regular file (a pipe a shared save folder left there would hang the game at its first
// read), and none the kernel makes up, by whatever link it was reached (a device, or
// /proc/self/pagemap, regular by its kind, would never end).
VERDICT JudgeOpened(const Guard& guard, int descriptor, bool inside)
{
    if (inside) {
        const platform::ENTRY_KIND kind = platform::InspectOpened(descriptor);
        if (kind == platform::ENTRY_FILE ? platform::IsOnKernelFileSystem(descriptor)
                                         : kind == platform::ENTRY_OTHER && platform::IsKernelFile(descriptor)) {
            return VERDICT_KERNEL;
        }
        if (kind != platform::ENTRY_FILE) {
            return VERDICT_NOT_REGULAR;
        }
    }
    return guard.player.Holds(descriptor) ? VERDICT_PLAYERS : VERDICT_KEPT;
}

// The answer for what the judgement turned away: a kernel's file reads as one that is not there,
// as a game finds a memo it has not written yet (failed then set); the others are refused.
int RefuseFor(lua_State* L, const Guard& guard, VERDICT verdict, const std::string& name, bool* failed)
{
    if (verdict == VERDICT_KERNEL) {
        guard.host.Log(1, "[Lua] " + guard.host.GameText(kKernelFile) + name);
        if (failed != nullptr) {
            *failed = true;
        }
        return PushFailure(L, name, ENOENT);
    }
    return Refuse(L, guard.host, verdict == VERDICT_PLAYERS ? kPlayersFolder : kNotRegular, name);
}

enum PLACE { PLACE_OPENED, PLACE_FAILED, PLACE_THROUGH_LINK };

// Where a change by the game's Lua goes: below the game's or the save folder (inside), reached
// from that folder one part at a time, never through a link (a zip may have left one anywhere
// there); elsewhere as Lua's own functions reach it, a link at the leaf followed for
// followLeafLinks.
PLACE OpenPlace(const std::string& name, const ILuaEngine::FileFolders& folders, bool followLeafLinks,
                platform::FilePlace& place, int& error, bool& inside)
{
    error = ENOENT;
    inside = false;
    const std::string path = platform::MakeAbsolutePath(name);
    std::string root;
    std::string below;
    if (path.empty()) {
        return PLACE_FAILED;
    }
    if (FindFolderBelow(path, folders, root, below)) {
        return platform::OpenPlaceOf(path, followLeafLinks, place, error) ? PLACE_FAILED : PLACE_OPENED;
    }
    inside = true;
    switch (platform::OpenPlaceBelow(root, below, false, place, true)) {
    case platform::FOLDER_OPENED:
        return PLACE_OPENED;
    case platform::FOLDER_REFUSED:
        return PLACE_THROUGH_LINK;
    default:
        return PLACE_FAILED;
    }
}

// The place a change of the name (a write, a removal, a rename) goes to, when it may go there: 0.
// Otherwise the answer is pushed, and its count returned: a folder on the way that is a link, a
// place in the player's data folder (refused, logged), or one that cannot be reached (failed, in
// the name of failedName).
int PlaceForChange(lua_State* L, const Guard& guard, const std::string& name, bool create,
                   const std::string& failedName, platform::FilePlace& place, bool& inside)
{
    int error = 0;
    switch (OpenPlace(name, guard.folders, create, place, error, inside)) {
    case PLACE_THROUGH_LINK:
        return Refuse(L, guard.host, kThroughLink, name);
    case PLACE_FAILED:
        return PushFailure(L, failedName, error);
    default:
        break;
    }
    return guard.player.Guards(place) ? Refuse(L, guard.host, kPlayersFolder, name) : 0;
}

// The file opened in the place for the mode into the handle below the top, what was opened judged
// first: 1, or the refusal or failure pushed and its count (failed set for a failure).
int OpenAt(lua_State* L, const Guard& guard, const platform::FilePlace& place, const std::string& name,
           const std::string& mode, bool inside, bool* failed)
{
    FILE** handle = static_cast<FILE**>(lua_touserdata(L, -1));
    int error = 0;
    VERDICT verdict = VERDICT_KEPT;
    // What a guest made is never one of the game's files: a read passes over it as over a missing one.
    const bool reading = !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
    if (inside && reading && platform::IsGuestFileAt(place.folder.GetDescriptor(), place.leaf)) {
        if (failed != nullptr) {
            *failed = true;
        }
        return PushFailure(L, name, ENOENT);
    }
    // A device is not even opened: its open alone may do something.
    if (inside && platform::IsDeviceAt(place.folder.GetDescriptor(), place.leaf)) {
        return RefuseFor(L, guard, VERDICT_KERNEL, name, failed);
    }
    FILE* file = platform::OpenFileAt(place, mode, error, [&guard, &verdict, inside](int descriptor) {
        verdict = JudgeOpened(guard, descriptor, inside);
        return verdict != VERDICT_KEPT;
    });
    if (file == nullptr) {
        // One of the kernel's files that the player may not open is as missing as the others: the
        // game learns nothing of it either.
        if (verdict == VERDICT_KEPT && inside && platform::IsOnKernelFileSystem(place.folder.GetDescriptor())) {
            verdict = VERDICT_KERNEL;
        }
        if (verdict != VERDICT_KEPT) {
            return RefuseFor(L, guard, verdict, name, failed);
        }
        if (failed != nullptr) {
            *failed = true;
        }
        return PushFailure(L, name, error);
    }
    *handle = file;
    Remember(L, false, name);
    return 1;
}

// A read elsewhere than below the game's and the save folder: Lua's own io.open, with what it
// opened judged.
int OpenOwnWay(lua_State* L, const Guard& guard, const std::string& name, const std::string& mode, bool* failed)
{
    const int base = lua_gettop(L);
    if (!PushOwn(L, "open")) {
        return PushFailure(L, name, ENOSYS);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlstring(L, mode.data(), mode.size());
    lua_call(L, 2, LUA_MULTRET);
    FILE** handle = ToFileHandle(L, base + 1);
    if (handle == nullptr || *handle == nullptr) {
        if (failed != nullptr) {
            *failed = true;
        }
        return lua_gettop(L) - base;
    }
    if (guard.player.Holds(*handle)) {
        std::fclose(*handle);
        *handle = nullptr;
        lua_settop(L, base);
        return Refuse(L, guard.host, kPlayersFolder, name);
    }
    Remember(L, false, name);
    return 1;
}

// io.open of the name for the mode, as the guard opens it: the new handle pushed (1), or nil and
// the refusal or the failure as Lua's own io.open answers it (failed then set).
//  - A write, an append or an update goes to its place as PlaceForChange finds it.
//  - A read below the game's or the save folder follows links as the system does, but never waits
//    on a pipe: the file is opened without waiting, and judged before it is handed over.
//  - A read elsewhere is Lua's own (OpenOwnWay).
int OpenFile(lua_State* L, const Guard& guard, const std::string& name, const std::string& mode, bool writes,
             bool* failed = nullptr)
{
    platform::FilePlace place;
    if (writes) {
        // Made before the file is opened, as the library does: running out of memory here leaves
        // no stream open.
        NewFileHandle(L);
        bool inside = false;
        if (const int answered = PlaceForChange(L, guard, name, true, name, place, inside)) {
            return answered;
        }
        return OpenAt(L, guard, place, name, mode, inside, failed);
    }
    const std::string path = platform::MakeAbsolutePath(name);
    std::string root;
    std::string below;
    if (path.empty() || FindFolderBelow(path, guard.folders, root, below)) {
        return OpenOwnWay(L, guard, name, mode, failed);
    }
    NewFileHandle(L);
    int error = 0;
    // Any other letter after the "r" is as little to a read here as to the C library's fopen.
    if (mode.empty() || mode[0] != 'r') {
        error = EINVAL;
    } else if (!platform::OpenPlaceOf(path, true, place, error)) {
        return OpenAt(L, guard, place, name, "r", true, failed);
    }
    if (failed != nullptr) {
        *failed = true;
    }
    return PushFailure(L, name, error);
}

// io.lines(name): the file opened as for reading, and its own lines iterator, made to close it at
// the end of its lines as io.lines makes it.
int OpenLines(lua_State* L, const Guard& guard, const std::string& name)
{
    bool failed = false;
    const int answered = OpenFile(L, guard, name, "r", false, &failed);
    if (answered != 1) {
        return failed ? RaiseFailure(L) : answered;
    }
    if (!PushOwn(L, "lines")) {
        return 1;
    }
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    lua_pushboolean(L, 1);
    if (lua_setupvalue(L, -2, 2) == nullptr) {
        lua_pop(L, 1);
    }
    return 1;
}

// io.input(name) and io.output(name): the file is opened and judged before it becomes the default,
// so that a refusal leaves the one before in place.
int OpenDefault(lua_State* L, const Guard& guard, const std::string& name, bool output)
{
    bool failed = false;
    const int answered = OpenFile(L, guard, name, output ? "w" : "r", output, &failed);
    if (answered != 1) {
        // As io.input fails on a file it cannot open.
        return failed && !output ? RaiseFailure(L) : answered;
    }
    lua_pushvalue(L, lua_upvalueindex(kOriginalUpvalue));
    lua_insert(L, -2);
    lua_call(L, 1, 1);
    return 1;
}

int RemoveFile(lua_State* L, const Guard& guard, const std::string& name)
{
    platform::FilePlace place;
    bool inside = false;
    if (const int answered = PlaceForChange(L, guard, name, false, name, place, inside)) {
        return answered;
    }
    int error = 0;
    if (platform::RemoveAt(place, error)) {
        return PushFailure(L, name, error);
    }
    lua_pushboolean(L, 1);
    return 1;
}

int RenameFile(lua_State* L, const Guard& guard, const std::string (&names)[2])
{
    platform::FilePlace places[2];
    for (int i = 0; i < 2; ++i) {
        bool inside = false;
        // Lua's own os.rename names the file renamed whichever name failed.
        if (const int answered = PlaceForChange(L, guard, names[i], false, names[0], places[i], inside)) {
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

// A write through a file handle the game holds (its write method, or io.write to the default
// output): in a stranger's playthrough it reaches no file the guest did not make, whichever play
// opened the handle. The process's standard output and error are no files of the game, and a
// closed handle or a value that is none is Lua's own to answer.
int WriteThrough(lua_State* L, ILuaEngine& host, bool toOutput)
{
    if (!host.RefusesLuaWrites()) {
        return CallOriginal(L);
    }
    if (!toOutput) {
        lua_pushvalue(L, 1);
    } else if (PushOwn(L, "output")) {
        lua_call(L, 0, 1);
    } else {
        return CallOriginal(L);
    }
    FILE** handle = ToFileHandle(L, -1);
    if (handle == nullptr || *handle == nullptr || *handle == stdout || *handle == stderr) {
        lua_pop(L, 1);
        return CallOriginal(L);
    }
    lua_pushvalue(L, -1);
    lua_rawget(L, lua_upvalueindex(kHandlesUpvalue));
    const int known = lua_type(L, -1);
    std::string name;
    if (known == LUA_TSTRING) {
        name = lua_tostring(L, -1);
    } else {
        // As Lua names a handle.
        name = lua_pushfstring(L, "file (%p)", static_cast<void*>(*handle));
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    if (known == LUA_TBOOLEAN) {
        return CallOriginal(L);
    }
    return host.RefusesLuaFile(name, true) ? PushRefused(L, name) : CallOriginal(L);
}

int GuardedCall(lua_State* L)
{
    auto* host = static_cast<ILuaEngine*>(lua_touserdata(L, lua_upvalueindex(kHostUpvalue)));
    const FUNCTION function = static_cast<FUNCTION>(lua_tointeger(L, lua_upvalueindex(kFunctionUpvalue)));
    if (host == nullptr) {
        return CallOriginal(L);
    }
    switch (function) {
    case FUNCTION_COMMAND: {
        const char* command = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
        return host->RefusesLuaCommand(command) ? PushRefused(L, command) : CallOriginal(L);
    }
    case FUNCTION_WRITE:
    case FUNCTION_WRITE_OUTPUT:
        return WriteThrough(L, *host, function == FUNCTION_WRITE_OUTPUT);
    case FUNCTION_TEMPORARY_NAME:
        return host->RefusesLuaWrites() && host->RefusesLuaFile(kTemporaryNames, true)
            ? PushRefused(L, kTemporaryNames)
            : CallOriginal(L);
    case FUNCTION_TEMPORARY_FILE: {
        // A file of no name that a guest made is its own to write.
        const int results = CallOriginal(L);
        if (results > 0 && host->RefusesLuaWrites() && ToFileHandle(L, -results) != nullptr) {
            lua_pushvalue(L, -results);
            Remember(L, true);
            lua_pop(L, 1);
        }
        return results;
    }
    default:
        break;
    }
    const int count = function == FUNCTION_RENAME ? 2 : 1;
    std::string names[2];
    for (int index = 1; index <= count; ++index) {
        // A file handle (io.input(file)), no argument or a wrong one names no file: Lua's own
        // function answers it.
        const int type = lua_type(L, index);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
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
    Kept& kept = *static_cast<Kept*>(lua_touserdata(L, lua_upvalueindex(kKeptUpvalue)));
    if (kept.player.GetPath() != folders.player) {
        kept.player = platform::PrivateFolder(folders.player);
    }
    const Guard guard{*host, folders, kept.player};
    switch (function) {
    case FUNCTION_REMOVE:
        return RemoveFile(L, guard, names[0]);
    case FUNCTION_RENAME:
        return RenameFile(L, guard, names);
    case FUNCTION_LINES:
        return OpenLines(L, guard, names[0]);
    case FUNCTION_INPUT:
    case FUNCTION_OUTPUT:
        return OpenDefault(L, guard, names[0], function == FUNCTION_OUTPUT);
    default:
        return OpenFile(L, guard, names[0], mode, writes);
    }
}

// The library's table, or the methods of a file handle, pushed when it is a table.
bool PushLibrary(lua_State* L, const char* library)
{
    if (std::strcmp(library, LUA_FILEHANDLE) == 0) {
        luaL_getmetatable(L, LUA_FILEHANDLE);
    } else {
        lua_getglobal(L, library);
    }
    if (lua_istable(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    return false;
}

} // namespace

void GuardLuaFiles(lua_State* L, ILuaEngine& host)
{
    // Lua's own io functions, taken before they are guarded.
    lua_newtable(L);
    const int own = lua_gettop(L);
    if (PushLibrary(L, "io")) {
        for (const char* name : {"open", "output"}) {
            lua_getfield(L, -1, name);
            lua_setfield(L, own, name);
        }
        lua_pop(L, 1);
    }
    if (PushLibrary(L, LUA_FILEHANDLE)) {
        lua_getfield(L, -1, "lines");
        lua_setfield(L, own, "lines");
        lua_pop(L, 1);
    }
    new (lua_newuserdata(L, sizeof(Kept))) Kept();
    lua_newtable(L);
    lua_pushcfunction(L, CollectKept);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    const int kept = lua_gettop(L);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    const int handles = lua_gettop(L);
    for (const Guarded& guarded : kGuarded) {
        if (!PushLibrary(L, guarded.library)) {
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
        lua_pushvalue(L, own);
        lua_pushvalue(L, kept);
        lua_pushvalue(L, handles);
        lua_pushcclosure(L, GuardedCall, 6);
        lua_setfield(L, -2, guarded.name);
        lua_pop(L, 1);
    }
    lua_pop(L, 3);
}

} // namespace vordane
