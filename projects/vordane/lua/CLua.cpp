#include "projects/vordane/lua/CLua.h"

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <lua.hpp>
#include <luabind/luabind.hpp>
#include <luabind/object.hpp>

#include "classes/common/code/GameCode.h"
#include "classes/common/file/CFile.h"
#include "classes/common/pack/FileTagPath.h"
#include "classes/common/script/CScriptBlock.h"
#include "classes/common/script/LuaHooks.h"
#include "classes/common/text/MultiByte.h"
#include "classes/native/app/CTimer.h"
#include "projects/vordane/lua/ILuaEngine.h"
#include "projects/vordane/lua/LuaCounted.h"
#include "projects/vordane/lua/LuaFiles.h"
#include "projects/vordane/lua/LuaLoaders.h"
#include "projects/vordane/lua/Pluto.h"

namespace vordane {

namespace {

const char* const kFunctionNotFound = "指定されたfunctionが見つかりません";
// Followed by the name.
const char* const kNotGameFunction = "Luaで書かれたゲームの関数ではないため、呼び出さずに無視します。 function:";
const char* const kFileNotFound = "指定されたファイルが見つかりません";
const char* const kIncludeNotFound = "includeで対象のファイルが見つかりません";
const char* const kNoHost = "エンジンのないLuaの状態は開けません";
const char* const kBlockNotFound = "getScriptBlockの引数が不正です。指定されたブロックは見つかりません";

// Lua numbers become integers as Lua's own conversion rounds them: to the nearest, halves to
// even. NaN gives 0; values beyond 32 bits saturate instead of wrapping into another number.
int32_t ToInteger(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::nearbyint(value);
    if (rounded >= 2147483647.0) {
        return INT32_MAX;
    }
    if (rounded <= -2147483648.0) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(rounded);
}

std::string ToString(lua_State* L, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

luabind::object PopObject(lua_State* L)
{
    luabind::object result(luabind::from_stack(L, -1));
    lua_pop(L, 1);
    return result;
}

luabind::object MakeString(lua_State* L, const std::string& text)
{
    lua_pushlstring(L, text.data(), text.size());
    return PopObject(L);
}

// The value as text or as a number, read through the stack; callers have checked its type.
std::string ObjectString(const luabind::object& value)
{
    lua_State* L = value.interpreter();
    value.push(L);
    std::string text = ToString(L, -1);
    lua_pop(L, 1);
    return text;
}

double ObjectNumber(const luabind::object& value)
{
    lua_State* L = value.interpreter();
    value.push(L);
    const double number = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return number;
}

// The error value on top of the stack as a message (left on the stack).
std::string ErrorText(lua_State* L)
{
    return lua_isstring(L, -1) ? ToString(L, -1) : std::string("(error object is not a string)");
}

// Pushes a new table of the map's string pairs.
template <class Map>
void PushStringTable(lua_State* L, const Map& map)
{
    lua_createtable(L, 0, static_cast<int>(map.size()));
    for (const auto& entry : map) {
        lua_pushlstring(L, entry.first.data(), entry.first.size());
        lua_pushlstring(L, entry.second.data(), entry.second.size());
        lua_rawset(L, -3);
    }
}

// Calls visit(key index, value index) for every pair of the table, raw (no metamethods).
template <class Visit>
void ForEachPair(const luabind::object& table, Visit visit)
{
    lua_State* L = table.interpreter();
    if (!lua_checkstack(L, 4)) {
        return;
    }
    table.push(L);
    const int index = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        visit(lua_gettop(L) - 1, lua_gettop(L));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// Calls onFile(text) for a string "file" and onIndex(integer) for a numeric "index" of a
// script position table, in the table's order; other entries are passed over.
template <class OnFile, class OnIndex>
void ForEachPositionField(const luabind::object& table, OnFile onFile, OnIndex onIndex)
{
    lua_State* L = table.interpreter();
    ForEachPair(table, [&](int key, int value) {
        if (lua_type(L, key) != LUA_TSTRING) {
            return;
        }
        const std::string name = ToString(L, key);
        if (name == "file" && lua_type(L, value) == LUA_TSTRING) {
            onFile(ToString(L, value));
        } else if (name == "index" && lua_type(L, value) == LUA_TNUMBER) {
            onIndex(ToInteger(lua_tonumber(L, value)));
        }
    });
}

// Protected part of CallFunction: arguments are the name's parts; the results are the value
// they lead to (nil when there is none) and whether it is a Lua function of the game. The name is
// looked up in tables alone, without metamethods: a module made with package.seeall would
// otherwise lead from "game.os" to Lua's own libraries. Lua's libraries and the engine's binding
// are C functions, never the game's.
int ResolveFunction(lua_State* L)
{
    const int parts = lua_gettop(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (int i = 1; i <= parts; ++i) {
        if (!lua_istable(L, -1)) {
            lua_pushnil(L);
            lua_pushboolean(L, 0);
            return 2;
        }
        lua_pushvalue(L, i);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }
    lua_pushboolean(L, lua_type(L, -1) == LUA_TFUNCTION && !lua_iscfunction(L, -1));
    return 2;
}

// What the filter holds for a tag.
enum FILTER_ENTRY : int { FILTER_NONE = 0, FILTER_CALLED, FILTER_NOT_LUA };

// Protected part of FilterTag: (filter, tag name, object, parameters) -> (entry, result). The
// entry is looked up in the table alone, without metamethods, and only a function written in
// Lua is called, as CallFunction does: a filter made with module(..., package.seeall) would
// otherwise hand a tag's name on to Lua's own functions ("print", "setfenv" ...).
int CallFilterEntry(lua_State* L)
{
    lua_pushvalue(L, 2);
    lua_rawget(L, 1);
    if (lua_type(L, -1) != LUA_TFUNCTION || lua_iscfunction(L, -1)) {
        lua_pushinteger(L, lua_isfunction(L, -1) ? FILTER_NOT_LUA : FILTER_NONE);
        lua_pushnil(L);
        return 2;
    }
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    lua_call(L, 2, 1);
    lua_pushinteger(L, FILTER_CALLED);
    lua_insert(L, -2);
    return 2;
}

// The whole file through the given file object, opened by the caller. True on failure.
bool ReadWhole(CFile& file, std::string& out)
{
    const int32_t size = file.GetSize();
    if (size < 0) {
        return true;
    }
    out.resize(static_cast<size_t>(size));
    const uint32_t read = size > 0 ? file.Read(&out[0], static_cast<uint32_t>(size)) : 0;
    out.resize(read);
    return false;
}

} // namespace

CLua::CLua(std::shared_ptr<ILuaEngine> engine)
    : m_charge(engine.get()),
      m_state(nullptr),
      m_engine(nullptr),
      m_tagFilter(LUA_NOREF),
      m_self(LUA_NOREF),
      m_host(std::move(engine))
{
    Open();
}

CLua::CLua() : m_charge(nullptr), m_state(nullptr), m_engine(nullptr), m_tagFilter(LUA_NOREF), m_self(LUA_NOREF) {}

CLua::~CLua()
{
    if (m_state != nullptr) {
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_tagFilter);
        luaL_unref(m_state, LUA_REGISTRYINDEX, m_self);
        lua_close(m_state);
    }
}

void CLua::Open()
{
    // Lua's standard libraries bring their own dofile, loadfile, require and package.loadlib,
    // which the game's loaders replace and which need the host; without it there is no state.
    if (!m_host) {
        SetOwnError(kNoHost);
        return;
    }
    m_state = luaL_newstate();
    if (m_state == nullptr) {
        SetOwnError("not enough memory");
        return;
    }
    m_charge.Attach(m_state);
    luaL_openlibs(m_state);
    // Before any of the game's code runs, so that every copy it takes is the counted one.
    CountLuaLibraries(m_state);
    GuardLuaFiles(m_state, *m_host);
    luabind::open(m_state);
    luabind::module(m_state)[luabind::class_<CLua>("CLua")
                                 .def(luabind::constructor<>())
                                 .def("include", &CLua::include)
                                 .def("debug", &CLua::debug)
                                 .def("now", &CLua::now)
                                 .def("random", &CLua::random)
                                 .def("file", &CLua::file)
                                 .def("tag", &CLua::tag)
                                 .def("enqueueTag", &CLua::enqueueTag)
                                 .def("var", &CLua::var)
                                 .def("setTagFilter", &CLua::setTagFilter)
                                 .def("getScriptStatus", &CLua::getScriptStatus)
                                 .def("setScriptStatus", &CLua::setScriptStatus)
                                 .def("getScriptStack", &CLua::getScriptStack)
                                 .def("setScriptStack", &CLua::setScriptStack)
                                 .def("getScriptBlock", &CLua::getScriptBlock)
                                 .def("setEventHandler", &CLua::setEventHandler)
                                 .def("isPush", &CLua::isPush)
                                 .def("isDown", &CLua::isDown)
                                 .def("isDownEdge", &CLua::isDownEdge)
                                 .def("isUpEdge", &CLua::isUpEdge)
                                 .def("isDecide", &CLua::isDecide)
                                 .def("getMousePoint", &CLua::getMousePoint)];
    OpenPluto(m_state);
    OpenGameLoaders(m_state, *m_host);
    // One userdata for the engine's object, so Lua sees the same value in every call; it
    // holds a plain pointer, which Lua never deletes.
    luabind::object self(m_state, this);
    self.push(m_state);
    m_self = luaL_ref(m_state, LUA_REGISTRYINDEX);
}

void CLua::PushSelf()
{
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_self);
}

void CLua::SetOwnError(const char* utf8)
{
    // Our texts are UTF-8; the log and the scripts read the last error as game text.
    m_lastError = m_host ? m_host->GameText(utf8) : std::string(utf8);
    m_lastErrorTold = true;
}

void CLua::TakeError()
{
    m_lastError = ErrorText(m_state);
    m_lastErrorTold = true;
    lua_pop(m_state, 1);
}

bool CLua::Finish(const CLuaCharge::CCall& call, bool failed)
{
    std::string line;
    if (call.Stopped(line)) {
        m_lastError = line;
        m_lastErrorTold = call.IsStopTold();
        return true;
    }
    return failed;
}

bool CLua::StringArgument(const luabind::object& value, const char* message, std::string& out)
{
    if (luabind::type(value) != LUA_TSTRING) {
        SetOwnError(message);
        return true;
    }
    out = ObjectString(value);
    return false;
}

bool CLua::NumberArgument(const luabind::object& value, const char* message, double& out)
{
    if (luabind::type(value) != LUA_TNUMBER) {
        SetOwnError(message);
        return true;
    }
    out = ObjectNumber(value);
    return false;
}

void CLua::RunTag(const luabind::object& tag, void (ILuaEngine::*run)(const CScriptBlock&))
{
    if (!m_host) {
        return;
    }
    CScriptBlock block;
    if (!MakeBlock(tag, block)) {
        SetOwnError("tagの引数が不正です");
        return;
    }
    ((*m_host).*run)(block);
}

bool CLua::DoString(const std::string& text)
{
    if (m_state == nullptr) {
        return true;
    }
    const CLuaCharge::CCall call(m_charge);
    const int top = lua_gettop(m_state);
    bool failed = false;
    {
        const CLuaCharge::CRun run(m_charge);
        failed = LoadLuaText(m_state, text) != 0 || lua_pcall(m_state, 0, 0, 0) != 0;
    }
    if (failed) {
        TakeError();
    }
    lua_settop(m_state, top);
    return Finish(call, failed);
}

bool CLua::CallFunction(const std::string& name)
{
    return CallFunction(name, std::map<std::string, std::string>());
}

bool CLua::CallFunction(const std::string& name, const std::map<std::string, std::string>& params)
{
    if (m_state == nullptr) {
        return true;
    }
    std::vector<std::string> parts;
    Split(name.c_str(), parts, ".");
    const CLuaCharge::CCall call(m_charge);
    const int top = lua_gettop(m_state);
    if (!lua_checkstack(m_state, static_cast<int>(parts.size()) + 8)) {
        SetOwnError("stack overflow");
        return true;
    }
    lua_pushcfunction(m_state, ResolveFunction);
    for (const std::string& part : parts) {
        lua_pushlstring(m_state, part.data(), part.size());
    }
    if (lua_pcall(m_state, static_cast<int>(parts.size()), 2, 0) != 0) {
        TakeError();
        lua_settop(m_state, top);
        return true;
    }
    if (!lua_toboolean(m_state, -1)) {
        if (lua_isfunction(m_state, -2)) {
            SetOwnError(kNotGameFunction);
            m_lastError += name;
        } else {
            SetOwnError(kFunctionNotFound);
        }
        lua_settop(m_state, top);
        return true;
    }
    lua_pop(m_state, 1);
    PushSelf();
    int arguments = 1;
    if (!params.empty()) {
        PushStringTable(m_state, params);
        arguments = 2;
    }
    // Parameters past a bound stop the call before it starts.
    std::string line;
    if (call.Stopped(line)) {
        lua_settop(m_state, top);
        return Finish(call, true);
    }
    bool failed = false;
    {
        const CLuaCharge::CRun run(m_charge);
        failed = lua_pcall(m_state, arguments, 0, 0) != 0;
    }
    if (failed) {
        TakeError();
    }
    lua_settop(m_state, top);
    return Finish(call, failed);
}

bool CLua::FilterTag(const CScriptBlock& block, int* skip)
{
    if (m_state == nullptr || m_tagFilter == LUA_NOREF) {
        return false;
    }
    const CLuaCharge::CCall call(m_charge);
    const int top = lua_gettop(m_state);
    if (!lua_checkstack(m_state, 10)) {
        SetOwnError("stack overflow");
        return true;
    }
    lua_rawgeti(m_state, LUA_REGISTRYINDEX, m_tagFilter);
    // Only a table has entries; nil, false and other values filter nothing.
    if (!lua_istable(m_state, -1)) {
        lua_settop(m_state, top);
        return false;
    }
    const int filter = lua_gettop(m_state);
    // A tag the filter has no entry for costs no copy of its parameters.
    lua_pushlstring(m_state, block.GetTagName().data(), block.GetTagName().size());
    lua_rawget(m_state, filter);
    const bool hasEntry = lua_isfunction(m_state, -1);
    lua_pop(m_state, 1);
    if (!hasEntry) {
        lua_settop(m_state, top);
        return false;
    }
    lua_pushcfunction(m_state, CallFilterEntry);
    lua_pushvalue(m_state, filter);
    lua_pushlstring(m_state, block.GetTagName().data(), block.GetTagName().size());
    PushSelf();
    PushStringTable(m_state, block.GetParams());
    std::string line;
    if (call.Stopped(line)) {
        lua_settop(m_state, top);
        return Finish(call, true);
    }
    bool failed = false;
    {
        const CLuaCharge::CRun run(m_charge);
        failed = lua_pcall(m_state, 4, 2, 0) != 0;
    }
    if (failed || call.Stopped(line)) {
        if (failed) {
            TakeError();
        }
        lua_settop(m_state, top);
        return Finish(call, true);
    }
    const lua_Integer entry = lua_tointeger(m_state, -2);
    if (entry == FILTER_NOT_LUA) {
        SetOwnError(kNotGameFunction);
        m_lastError += block.GetTagName();
        lua_settop(m_state, top);
        return true;
    }
    if (entry == FILTER_CALLED && skip != nullptr) {
        // Numbers and numeric strings decide, as Lua's integer conversion reads them; any
        // other answer lets the block run.
        *skip = lua_isnumber(m_state, -1) ? ToInteger(lua_tonumber(m_state, -1)) : 0;
    }
    lua_settop(m_state, top);
    return false;
}

// ---- Methods -------------------------------------------------------------------------------

void CLua::include(const luabind::object& name)
{
    if (!m_host) {
        return;
    }
    std::string path;
    if (StringArgument(name, "includeの引数が不正です", path)) {
        return;
    }
    lua_State* L = name.interpreter();

    // The name may be a parameter a save handed to the game's function: the file is one of the
    // game's, by the rule every script follows. A file on disk is read once, never retried from
    // the packs, which would only run the same file a second time.
    if (!lua_checkstack(L, 4)) {
        SetOwnError("stack overflow");
        return;
    }
    const int top = lua_gettop(L);
    int status = 0;
    const GAME_CODE result = LoadGameLua(L, path, status);
    if (result == GAME_CODE_MISSING) {
        SetOwnError(kIncludeNotFound);
        return;
    }
    if (result != GAME_CODE_READ) {
        m_lastError = RefusalText(*m_host, result, path, false);
        m_host->Log(1, "[Lua] include: " + m_lastError);
        return;
    }
    if (status != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        m_lastError = ErrorText(L);
    }
    lua_settop(L, top);
}

void CLua::debug(const luabind::object& text)
{
    if (!m_host) {
        return;
    }
    std::string message;
    if (StringArgument(text, "debugの引数が不正です", message)) {
        return;
    }
    m_host->Log(0, "Lua: " + message);
}

luabind::object CLua::now(lua_State* L)
{
    if (!m_host) {
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(L);
    return luabind::object(L, static_cast<lua_Number>(CTimer::Now()));
}

luabind::object CLua::random(lua_State* L)
{
    if (!m_host) {
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(L);
    return luabind::object(L, static_cast<lua_Number>(m_host->Random()));
}

luabind::object CLua::file(const luabind::object& name)
{
    if (!m_host) {
        return luabind::object();
    }
    std::string path;
    if (StringArgument(name, "fileの引数が不正です", path)) {
        return luabind::object();
    }
    // By the rule of [file]: a name a save handed on reads nothing outside the game and save
    // folders.
    bool refused = false;
    const std::unique_ptr<CFile> file = OpenFileForFileTag(path, refused);
    if (refused) {
        m_lastError = m_host->GameText(kOutsideGameFolders) + " file:" + path;
        m_host->Log(1, "[Lua] file: " + m_lastError);
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(name.interpreter());
    std::string content;
    if (!file || ReadWhole(*file, content)) {
        SetOwnError(kFileNotFound);
        return luabind::object();
    }
    // The content as a C string: up to its first zero byte.
    const size_t zero = content.find('\0');
    if (zero != std::string::npos) {
        content.resize(zero);
    }
    return MakeString(name.interpreter(), content);
}

bool CLua::MakeBlock(const luabind::object& value, CScriptBlock& block) const
{
    lua_State* L = value.interpreter();
    const int type = luabind::type(value);
    if (type == LUA_TSTRING) {
        block = CScriptBlock(ObjectString(value), -1);
        return true;
    }
    if (type != LUA_TTABLE) {
        return false;
    }
    block = CScriptBlock(std::string(), -1);
    value.push(L);
    lua_rawgeti(L, -1, 1);
    if (lua_type(L, -1) == LUA_TSTRING) {
        block.SetTagName(ToString(L, -1));
    }
    lua_pop(L, 2);
    ForEachPair(value, [&](int key, int item) {
        if (lua_type(L, key) != LUA_TSTRING) {
            return;
        }
        if (lua_type(L, item) == LUA_TSTRING) {
            block.GetParams()[ToString(L, key)] = ToString(L, item);
        } else if (lua_type(L, item) == LUA_TNUMBER) {
            block.GetParams()[ToString(L, key)] = std::to_string(ToInteger(lua_tonumber(L, item)));
        }
    });
    return true;
}

void CLua::tag(const luabind::object& tag)
{
    RunTag(tag, &ILuaEngine::ExecuteTag);
}

void CLua::enqueueTag(const luabind::object& tag)
{
    RunTag(tag, &ILuaEngine::EnqueueTag);
}

luabind::object CLua::var(const luabind::object& expression)
{
    if (!m_host) {
        return luabind::object();
    }
    std::string text;
    if (StringArgument(expression, "varの引数が不正です", text)) {
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(expression.interpreter());
    return MakeString(expression.interpreter(), m_host->Compute(text));
}

void CLua::setTagFilter(const luabind::object& filter)
{
    if (!m_host) {
        return;
    }
    const CLuaCharge::CUnrefused unrefused(m_state);
    luaL_unref(m_state, LUA_REGISTRYINDEX, m_tagFilter);
    m_tagFilter = LUA_NOREF;
    if (luabind::type(filter) != LUA_TNIL) {
        filter.push(m_state);
        m_tagFilter = luaL_ref(m_state, LUA_REGISTRYINDEX);
    }
}

luabind::object CLua::getScriptStatus(lua_State* L)
{
    if (!m_host) {
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(L);
    return luabind::object(L, static_cast<lua_Number>(m_host->GetScriptStatus()));
}

void CLua::setScriptStatus(const luabind::object& status)
{
    if (!m_host) {
        return;
    }
    double value = 0.0;
    if (NumberArgument(status, "setScriptStatusの引数が不正です", value)) {
        return;
    }
    m_host->SetScriptStatus(ToInteger(value));
}

luabind::object CLua::getScriptStack(lua_State* L)
{
    const CLuaCharge::CUnrefused unrefused(L);
    if (!m_host || !lua_checkstack(L, 4)) {
        return luabind::object();
    }
    const std::vector<ILuaEngine::Position> stack = m_host->GetScriptStack();
    lua_createtable(L, static_cast<int>(stack.size()), 0);
    for (size_t i = 0; i < stack.size(); ++i) {
        lua_createtable(L, 0, 2);
        lua_pushlstring(L, stack[i].first.data(), stack[i].first.size());
        lua_setfield(L, -2, "file");
        lua_pushnumber(L, static_cast<lua_Number>(stack[i].second));
        lua_setfield(L, -2, "index");
        // Keys from 0: the bottom of the call stack first, the current position last.
        lua_rawseti(L, -2, static_cast<int>(i));
    }
    return PopObject(L);
}

void CLua::setScriptStack(const luabind::object& position)
{
    if (!m_host) {
        return;
    }
    if (luabind::type(position) != LUA_TTABLE) {
        SetOwnError("setScriptStackの引数が不正です");
        return;
    }
    ForEachPositionField(
        position, [&](const std::string& file) { m_host->SetScriptFile(file); },
        [&](int32_t index) { m_host->SetScriptIndex(index); });
}

luabind::object CLua::getScriptBlock(const luabind::object& position)
{
    if (!m_host) {
        return luabind::object();
    }
    lua_State* L = position.interpreter();
    const CLuaCharge::CUnrefused unrefused(L);
    if (!lua_checkstack(L, 6)) {
        return luabind::object();
    }
    const bool isTable = luabind::type(position) == LUA_TTABLE;
    std::string file;
    int32_t index = 0;
    if (isTable) {
        ForEachPositionField(
            position, [&](const std::string& text) { file = text; }, [&](int32_t number) { index = number; });
    }
    const CScriptBlock* block = isTable ? m_host->FindScriptBlock(file, index) : nullptr;
    if (block == nullptr) {
        SetOwnError(isTable ? kBlockNotFound : "getScriptBlockの引数が不正です");
        lua_newtable(L);
        return PopObject(L);
    }
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, block->GetTagName().data(), block->GetTagName().size());
    lua_setfield(L, -2, "command");
    lua_pushnumber(L, static_cast<lua_Number>(block->GetLine()));
    lua_setfield(L, -2, "line");
    PushStringTable(L, block->GetParams());
    lua_setfield(L, -2, "parameter");
    return PopObject(L);
}

void CLua::setEventHandler(const luabind::object& handlers)
{
    if (!m_host) {
        return;
    }
    if (luabind::type(handlers) != LUA_TTABLE) {
        SetOwnError("setEventHandlerの引数が不正です");
        return;
    }
    lua_State* L = handlers.interpreter();
    ForEachPair(handlers, [&](int key, int value) {
        if (lua_type(L, key) != LUA_TSTRING || lua_type(L, value) != LUA_TSTRING) {
            return;
        }
        const std::string name = ToString(L, key);
        for (const LuaHookKey& entry : kLuaHookKeys) {
            if (name == entry.key) {
                m_host->SetHookName(static_cast<ILuaEngine::HOOK>(entry.hook), ToString(L, value));
            }
        }
    });
}

luabind::object CLua::AskKey(const luabind::object& key, bool (ILuaEngine::*query)(int32_t), const char* message)
{
    if (!m_host) {
        return luabind::object();
    }
    double code = 0.0;
    if (NumberArgument(key, message, code)) {
        return luabind::object();
    }
    const CLuaCharge::CUnrefused unrefused(key.interpreter());
    // Outside the key codes nothing is pressed; the range is checked before any conversion.
    const double rounded = std::nearbyint(code);
    const bool pressed = rounded >= 0.0 && rounded <= 255.0 && ((*m_host).*query)(static_cast<int32_t>(rounded));
    return luabind::object(key.interpreter(), pressed);
}

luabind::object CLua::isPush(const luabind::object& key)
{
    return AskKey(key, &ILuaEngine::IsPush, "isPushの引数が不正です");
}

luabind::object CLua::isDown(const luabind::object& key)
{
    return AskKey(key, &ILuaEngine::IsDown, "isDownの引数が不正です");
}

luabind::object CLua::isDownEdge(const luabind::object& key)
{
    return AskKey(key, &ILuaEngine::IsDownEdge, "isDownEdgeの引数が不正です");
}

luabind::object CLua::isUpEdge(const luabind::object& key)
{
    return AskKey(key, &ILuaEngine::IsUpEdge, "isUpEdgeの引数が不正です");
}

luabind::object CLua::isDecide(const luabind::object& key)
{
    return AskKey(key, &ILuaEngine::IsDecide, "isDecideの引数が不正です");
}

luabind::object CLua::getMousePoint(lua_State* L)
{
    const CLuaCharge::CUnrefused unrefused(L);
    if (!m_host || !lua_checkstack(L, 3)) {
        return luabind::object();
    }
    const CPoint point = m_host->GetMousePoint();
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, static_cast<lua_Number>(point.GetX()));
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, static_cast<lua_Number>(point.GetY()));
    lua_setfield(L, -2, "y");
    return PopObject(L);
}

} // namespace vordane
