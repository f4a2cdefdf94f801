#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <lua.hpp>

#include "projects/vordane/lua/CLua.h"
#include "tests/lua/FakeLuaEngine.h"

namespace vordane {
namespace test {

// A CLua over a fake engine, with the engine's object kept in the global "lua" the way a hook
// function receives it.
struct LuaRig {
    LuaRig() : engine(std::make_shared<FakeLuaEngine>()), lua(std::make_unique<CLua>(engine))
    {
        EXPECT_FALSE(lua->DoString("function __keep(o) lua = o end")) << lua->GetLastError();
        EXPECT_FALSE(lua->CallFunction("__keep")) << lua->GetLastError();
    }

    lua_State* L() const { return lua->GetState(); }

    // Runs code that must not fail.
    void Run(const std::string& code)
    {
        EXPECT_FALSE(lua->DoString(code)) << code << "\n" << lua->GetLastError();
    }

    // tostring() of one Lua expression.
    std::string Eval(const std::string& expression)
    {
        Run("__result = tostring((" + expression + "))");
        lua_getglobal(L(), "__result");
        const std::string text = lua_isstring(L(), -1) ? lua_tostring(L(), -1) : "<none>";
        lua_pop(L(), 1);
        return text;
    }

    std::shared_ptr<FakeLuaEngine> engine;
    std::unique_ptr<CLua> lua;
};

} // namespace test
} // namespace vordane
