#pragma once

// The Lua functions a game names with setEventHandler for the engine's events. The engine, its
// Lua binding and its save data count the hooks in one order and know each by one name: its key
// in setEventHandler, and its label wherever a call of the hook is logged.
#include <cstdint>

namespace vordane {

enum LUA_HOOK : int32_t {
    LUA_HOOK_ENTER_FRAME = 0,
    LUA_HOOK_CLICK_WAIT_IN = 1,
    LUA_HOOK_CLICK_WAIT_OUT = 2,
    LUA_HOOK_SAVE = 3,
    LUA_HOOK_LOAD = 4,
    LUA_HOOK_COUNT = 5,
};

struct LuaHookKey {
    const char* key;
    LUA_HOOK hook;
};

// The keys of setEventHandler: each hook's own name in the order of LUA_HOOK, then "onClickWait",
// which names the click-wait hook as "onClickWaitIn" does.
inline constexpr LuaHookKey kLuaHookKeys[] = {
    {"onEnterFrame", LUA_HOOK_ENTER_FRAME},
    {"onClickWaitIn", LUA_HOOK_CLICK_WAIT_IN},
    {"onClickWaitOut", LUA_HOOK_CLICK_WAIT_OUT},
    {"onSave", LUA_HOOK_SAVE},
    {"onLoad", LUA_HOOK_LOAD},
    {"onClickWait", LUA_HOOK_CLICK_WAIT_IN},
};

constexpr bool LuaHookNamesInOrder()
{
    for (int32_t hook = 0; hook < LUA_HOOK_COUNT; ++hook) {
        if (kLuaHookKeys[hook].hook != hook) {
            return false;
        }
    }
    return true;
}
static_assert(LuaHookNamesInOrder(), "a hook's own name stands at its number");

// "onEnterFrame", "onClickWaitIn", "onClickWaitOut", "onSave" or "onLoad".
inline const char* LuaHookName(LUA_HOOK hook)
{
    return kLuaHookKeys[hook].key;
}

} // namespace vordane
