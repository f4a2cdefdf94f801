#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "projects/vordane/lua/CLuaCharge.h"

struct lua_State;

namespace luabind {
namespace adl {
class object;
} // namespace adl
} // namespace luabind

namespace vordane {

class CScriptBlock;
class CVordane;
class ILuaEngine;

// The engine's Lua 5.1 state and, at the same time, the class "CLua" that Lua sees. The engine
// makes one and keeps it for its lifetime; every Lua function the engine calls receives that
// object first, and Lua code calls the lowerCamelCase methods below on it.
//
// Entry points (DoString, CallFunction, FilterTag) are TRUE ON FAILURE with the message in
// GetLastError. The methods never raise Lua errors for bad arguments: they store a fixed
// message in the last error and return nil. An object Lua makes itself through the global
// "CLua" has neither state nor engine; its methods do nothing and answer nil.
//
// While a save's budgets are in force, the state's allocations and steps are charged to them and
// a call past a bound fails with that bound's line (CLuaCharge); the game's own calls are not.
class CLua {
public:
    // The engine's object: a new state with the standard libraries, the class "CLua" and the
    // library "pluto". Defined beside the engine adapter, so that this class links without
    // the engine when tests drive it through their own ILuaEngine.
    explicit CLua(CVordane* engine);
    // The same over any implementation of what the binding needs of the engine. Without one there
    // is no state: every entry point fails with that message.
    explicit CLua(std::shared_ptr<ILuaEngine> engine);
    // The object Lua code makes; no state, no engine.
    CLua();
    virtual ~CLua();
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // Runs the text as a chunk named by itself.
    bool DoString(const std::string& text);
    // Calls the function of a dotted name ("ui.menu.open") with this object, and with a table
    // of the parameters when there are any. The name often comes from a variable a save set, so
    // it is looked up in tables without their metatables, and only a function written in Lua
    // (the game's own) is called: never a C function of Lua's libraries or of this binding.
    bool CallFunction(const std::string& name, const std::map<std::string, std::string>& params);
    bool CallFunction(const std::string& name);
    // Asks the tag filter's entry for the block's tag name; *skip receives its answer as an
    // integer (non-zero drops the block) and is left alone when there is no entry.
    bool FilterTag(const CScriptBlock& block, int* skip);

    const std::string& GetLastError() const { return m_lastError; }
    // Whether the log tells the last error: always, but for the line of a bound that stopped a call
    // and was told already while it keeps stopping calls (CLuaCharge::CCall::IsStopTold).
    bool IsLastErrorTold() const { return m_lastErrorTold; }
    lua_State* GetState() const { return m_state; }
    CVordane* GetEngine() const { return m_engine; }

    // ---- The methods of the Lua class, in the order they are registered ------------------
    void include(const luabind::adl::object& name);
    void debug(const luabind::adl::object& text);
    luabind::adl::object now(lua_State* L);
    luabind::adl::object random(lua_State* L);
    luabind::adl::object file(const luabind::adl::object& name);
    void tag(const luabind::adl::object& tag);
    void enqueueTag(const luabind::adl::object& tag);
    luabind::adl::object var(const luabind::adl::object& expression);
    void setTagFilter(const luabind::adl::object& filter);
    luabind::adl::object getScriptStatus(lua_State* L);
    void setScriptStatus(const luabind::adl::object& status);
    luabind::adl::object getScriptStack(lua_State* L);
    void setScriptStack(const luabind::adl::object& position);
    luabind::adl::object getScriptBlock(const luabind::adl::object& position);
    void setEventHandler(const luabind::adl::object& handlers);
    luabind::adl::object isPush(const luabind::adl::object& key);
    luabind::adl::object isDown(const luabind::adl::object& key);
    luabind::adl::object isDownEdge(const luabind::adl::object& key);
    luabind::adl::object isUpEdge(const luabind::adl::object& key);
    luabind::adl::object isDecide(const luabind::adl::object& key);
    luabind::adl::object getMousePoint(lua_State* L);

private:
    void Open();
    // Pushes this object as Lua sees it (not owned by Lua).
    void PushSelf();
    // One of our own (UTF-8) messages as the last error, in the game's charset.
    void SetOwnError(const char* utf8);
    // Takes the error value on top of the stack as the last error and pops it.
    void TakeError();
    // The result of an entry point's call: a call a bound stopped fails with that bound's line,
    // whatever the game's code made of the error.
    bool Finish(const CLuaCharge::CCall& call, bool failed);
    // A script block from a tag string or table; false for any other value.
    bool MakeBlock(const luabind::adl::object& value, CScriptBlock& block) const;
    // The argument's text or number; on any other type the message becomes the last error.
    // True on failure.
    bool StringArgument(const luabind::adl::object& value, const char* message, std::string& out);
    bool NumberArgument(const luabind::adl::object& value, const char* message, double& out);
    // Hands the tag argument as a block to the engine's entry.
    void RunTag(const luabind::adl::object& tag, void (ILuaEngine::*run)(const CScriptBlock&));
    luabind::adl::object AskKey(const luabind::adl::object& key, bool (ILuaEngine::*query)(int32_t),
                                const char* message);

    std::string m_lastError;
    bool m_lastErrorTold = true;
    // Declared before the state: the state's allocator uses it until the state is closed.
    CLuaCharge m_charge;
    lua_State* m_state;
    CVordane* m_engine;
    // Registry references (LUA_NOREF when unset).
    int m_tagFilter;
    int m_self;
    std::shared_ptr<ILuaEngine> m_host;
};

} // namespace vordane
