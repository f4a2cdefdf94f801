#include "projects/vordane/lua/Pluto.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "projects/vordane/lua/CLuaCharge.h"

namespace vordane {

namespace {

// Our own layout: the magic, then one tagged value. Tables are numbered in the order they are
// first written; a later occurrence is a reference to that number.
const char kMagic[4] = {'\x1B', 'V', 'P', '1'};
constexpr char kNil = 'n';
constexpr char kFalse = 'f';
constexpr char kTrue = 't';
constexpr char kNumber = 'd';
constexpr char kString = 's';
constexpr char kTable = 'T';
constexpr char kTableEnd = '.';
constexpr char kReference = 'r';
constexpr char kPermanent = 'p';

// Deep enough for any real data, shallow enough for the C stack and Lua's per-call stack limit.
constexpr int kMaxDepth = 200;
// Stack slots one level of either walk needs.
constexpr int kSlotsPerLevel = 6;

// What unpersist may build from a text: kBuildFactor times its size, plus kBuildFloor for the
// small ones, as the save reader allows a save file. A value comes back from wherever the game's
// Lua got its text (a variable a slot restored), and a few bytes stand for a table.
constexpr uint64_t kBuildFactor = 16;
constexpr uint64_t kBuildFloor = 4 * 1024 * 1024;
// What Lua 5.1 holds for each piece here, allocator headers included: a table with its place in
// the numbering table, a key and value in a table (half a node's room goes unused on average as
// the table grows), and a string beside its bytes.
constexpr uint64_t kTableCost = 120;
constexpr uint64_t kPairCost = 60;
constexpr uint64_t kStringCost = 40;

// Stack slots of the two entry points.
constexpr int kPermanents = 1;
constexpr int kSubject = 2;
constexpr int kTables = 3;

void AppendU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

// Errors are collected as text and raised by the entry point once no C++ object is alive,
// because lua_error leaves the function by longjmp.
class Writer {
public:
    explicit Writer(lua_State* L) : m_L(L), m_nextId(1) { m_out.append(kMagic, sizeof kMagic); }

    // Appends the value at the absolute index; false on failure (see Error).
    bool Write(int index, int depth)
    {
        if (depth > kMaxDepth) {
            return Fail("pluto: value nested too deeply");
        }
        if (!lua_checkstack(m_L, kSlotsPerLevel)) {
            return Fail("pluto: stack overflow");
        }
        if (!lua_isnil(m_L, index)) {
            lua_pushvalue(m_L, index);
            lua_rawget(m_L, kPermanents);
            if (!lua_isnil(m_L, -1)) {
                const int name = lua_gettop(m_L);
                const bool ok = IsScalar(name) && (m_out.push_back(kPermanent), WriteScalar(name));
                lua_pop(m_L, 1);
                return ok || Fail("pluto: a permanent's name must be a string, number or boolean");
            }
            lua_pop(m_L, 1);
        }
        if (IsScalar(index) || lua_isnil(m_L, index)) {
            return WriteScalar(index);
        }
        if (lua_type(m_L, index) == LUA_TTABLE) {
            return WriteTable(index, depth);
        }
        return Fail(std::string("pluto: attempt to persist a ") + luaL_typename(m_L, index) + " value");
    }

    const std::string& Output() const { return m_out; }
    const std::string& Error() const { return m_error; }

private:
    bool IsScalar(int index) const
    {
        const int type = lua_type(m_L, index);
        return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
    }

    bool WriteScalar(int index)
    {
        switch (lua_type(m_L, index)) {
        case LUA_TNIL:
            m_out.push_back(kNil);
            return true;
        case LUA_TBOOLEAN:
            m_out.push_back(lua_toboolean(m_L, index) ? kTrue : kFalse);
            return true;
        case LUA_TNUMBER: {
            const double number = lua_tonumber(m_L, index);
            uint64_t bits = 0;
            std::memcpy(&bits, &number, sizeof bits);
            m_out.push_back(kNumber);
            for (int i = 0; i < 8; ++i) {
                m_out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFFu));
            }
            return true;
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(m_L, index, &length);
            if (length > 0xFFFFFFFFu) {
                return Fail("pluto: string too long");
            }
            m_out.push_back(kString);
            AppendU32(m_out, static_cast<uint32_t>(length));
            m_out.append(text, length);
            return true;
        }
        default:
            return Fail("pluto: not a plain value");
        }
    }

    bool WriteTable(int index, int depth)
    {
        lua_pushvalue(m_L, index);
        lua_rawget(m_L, kTables);
        if (lua_isnumber(m_L, -1)) {
            const uint32_t id = static_cast<uint32_t>(lua_tonumber(m_L, -1));
            lua_pop(m_L, 1);
            m_out.push_back(kReference);
            AppendU32(m_out, id);
            return true;
        }
        lua_pop(m_L, 1);
        lua_pushvalue(m_L, index);
        lua_pushnumber(m_L, static_cast<lua_Number>(m_nextId++));
        lua_rawset(m_L, kTables);

        m_out.push_back(kTable);
        lua_pushnil(m_L);
        while (lua_next(m_L, index) != 0) {
            const int value = lua_gettop(m_L);
            if (!Write(value - 1, depth + 1) || !Write(value, depth + 1)) {
                lua_pop(m_L, 2);
                return false;
            }
            lua_pop(m_L, 1);
        }
        m_out.push_back(kTableEnd);

        if (lua_getmetatable(m_L, index) == 0) {
            m_out.push_back(kNil);
            return true;
        }
        const bool ok = Write(lua_gettop(m_L), depth + 1);
        lua_pop(m_L, 1);
        return ok;
    }

    bool Fail(const std::string& message)
    {
        if (m_error.empty()) {
            m_error = message;
        }
        return false;
    }

    lua_State* m_L;
    uint32_t m_nextId;
    std::string m_out;
    std::string m_error;
};

class Reader {
public:
    Reader(lua_State* L, const char* data, size_t size)
        : m_L(L),
          m_data(data),
          m_size(size),
          m_pos(0),
          m_count(0),
          m_budget(kBuildFactor * static_cast<uint64_t>(size) + kBuildFloor)
    {
    }

    // Pushes the whole value; false (nothing pushed) when the text is not a complete result
    // of persist.
    bool ReadAll()
    {
        if (m_size < sizeof kMagic || std::memcmp(m_data, kMagic, sizeof kMagic) != 0) {
            return Fail("pluto: not persisted data");
        }
        m_pos = sizeof kMagic;
        if (!Read(0)) {
            return false;
        }
        if (m_pos != m_size) {
            lua_pop(m_L, 1);
            return Fail("pluto: corrupt data (bytes after the value)");
        }
        return true;
    }

    const std::string& Error() const { return m_error; }

private:
    // Pushes one value; on failure the stack is as before.
    bool Read(int depth)
    {
        if (depth > kMaxDepth) {
            return Fail("pluto: value nested too deeply");
        }
        if (!lua_checkstack(m_L, kSlotsPerLevel)) {
            return Fail("pluto: stack overflow");
        }
        char tag = 0;
        if (!Take(&tag, 1)) {
            return false;
        }
        switch (tag) {
        case kNil:
            lua_pushnil(m_L);
            return true;
        case kFalse:
        case kTrue:
            lua_pushboolean(m_L, tag == kTrue);
            return true;
        case kNumber: {
            unsigned char bytes[8];
            if (!Take(bytes, sizeof bytes)) {
                return false;
            }
            uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) {
                bits = (bits << 8) | bytes[i];
            }
            double number = 0;
            std::memcpy(&number, &bits, sizeof number);
            lua_pushnumber(m_L, number);
            return true;
        }
        case kString: {
            uint32_t length = 0;
            if (!TakeU32(length)) {
                return false;
            }
            // Checked against what is there before anything is allocated.
            if (length > m_size - m_pos) {
                return Fail("pluto: corrupt data (truncated)");
            }
            if (!Charge(kStringCost + length)) {
                return false;
            }
            lua_pushlstring(m_L, m_data + m_pos, length);
            m_pos += length;
            return true;
        }
        case kTable:
            return ReadTable(depth);
        case kReference: {
            uint32_t id = 0;
            if (!TakeU32(id)) {
                return false;
            }
            if (id == 0 || id > m_count) {
                return Fail("pluto: corrupt data (bad reference)");
            }
            lua_rawgeti(m_L, kTables, static_cast<int>(id));
            return true;
        }
        case kPermanent: {
            if (!Read(depth + 1)) {
                return false;
            }
            const int type = lua_type(m_L, -1);
            if ((type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TBOOLEAN)
                || (type == LUA_TNUMBER && std::isnan(lua_tonumber(m_L, -1)))) {
                lua_pop(m_L, 1);
                return Fail("pluto: corrupt data (bad permanent name)");
            }
            lua_rawget(m_L, kPermanents);
            if (lua_isnil(m_L, -1)) {
                lua_pop(m_L, 1);
                return Fail("pluto: unknown permanent");
            }
            return true;
        }
        default:
            return Fail("pluto: corrupt data (unknown tag)");
        }
    }

    bool ReadTable(int depth)
    {
        if (!Charge(kTableCost)) {
            return false;
        }
        lua_newtable(m_L);
        const int table = lua_gettop(m_L);
        // Numbered before the contents, so that the contents may refer back to it.
        if (m_count >= 0x7FFFFFFFu) {
            lua_pop(m_L, 1);
            return Fail("pluto: corrupt data (too many tables)");
        }
        ++m_count;
        lua_pushvalue(m_L, table);
        lua_rawseti(m_L, kTables, static_cast<int>(m_count));
        for (;;) {
            if (m_pos >= m_size) {
                lua_pop(m_L, 1);
                return Fail("pluto: corrupt data (truncated)");
            }
            if (m_data[m_pos] == kTableEnd) {
                ++m_pos;
                break;
            }
            if (!Read(depth + 1)) {
                lua_pop(m_L, 1);
                return false;
            }
            // Keys that a table cannot hold would make lua_rawset raise its own error.
            if (lua_isnil(m_L, -1) || (lua_type(m_L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(m_L, -1)))) {
                lua_pop(m_L, 2);
                return Fail("pluto: corrupt data (bad key)");
            }
            if (!Read(depth + 1)) {
                lua_pop(m_L, 2);
                return false;
            }
            if (!Charge(kPairCost)) {
                lua_pop(m_L, 3);
                return false;
            }
            lua_rawset(m_L, table);
        }
        if (!Read(depth + 1)) {
            lua_pop(m_L, 1);
            return false;
        }
        if (lua_istable(m_L, -1)) {
            lua_setmetatable(m_L, table);
        } else if (lua_isnil(m_L, -1)) {
            lua_pop(m_L, 1);
        } else {
            lua_pop(m_L, 2);
            return Fail("pluto: corrupt data (bad metatable)");
        }
        return true;
    }

    // Takes bytes from what the text may build; false once they are not there.
    bool Charge(uint64_t bytes)
    {
        if (bytes > m_budget) {
            return Fail("pluto: data would build too large a value");
        }
        m_budget -= bytes;
        return true;
    }

    bool Take(void* out, size_t count)
    {
        if (count > m_size - m_pos) {
            return Fail("pluto: corrupt data (truncated)");
        }
        std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }

    bool TakeU32(uint32_t& value)
    {
        unsigned char bytes[4];
        if (!Take(bytes, sizeof bytes)) {
            return false;
        }
        value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8)
                | (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return true;
    }

    bool Fail(const std::string& message)
    {
        if (m_error.empty()) {
            m_error = message;
        }
        return false;
    }

    lua_State* m_L;
    const char* m_data;
    size_t m_size;
    size_t m_pos;
    uint32_t m_count;
    // What may still be built.
    uint64_t m_budget;
    std::string m_error;
};

int Persist(lua_State* L)
{
    luaL_checktype(L, kPermanents, LUA_TTABLE);
    luaL_checkany(L, kSubject);
    lua_settop(L, kSubject);
    lua_newtable(L);
    bool failed = false;
    {
        // The writer's text is C++'s: a Lua error would leave it behind.
        const CLuaCharge::CUnrefused unrefused(L);
        Writer writer(L);
        failed = !writer.Write(kSubject, 0);
        const std::string& text = failed ? writer.Error() : writer.Output();
        lua_pushlstring(L, text.data(), text.size());
    }
    return failed ? lua_error(L) : 1;
}

int Unpersist(lua_State* L)
{
    luaL_checktype(L, kPermanents, LUA_TTABLE);
    luaL_checktype(L, kSubject, LUA_TSTRING);
    lua_settop(L, kSubject);
    lua_newtable(L);
    size_t size = 0;
    const char* data = lua_tolstring(L, kSubject, &size);
    bool failed = false;
    {
        // What the reader builds stays within its own bound of the text's size.
        const CLuaCharge::CUnrefused unrefused(L);
        Reader reader(L, data, size);
        failed = !reader.ReadAll();
        if (failed) {
            lua_pushlstring(L, reader.Error().data(), reader.Error().size());
        }
    }
    return failed ? lua_error(L) : 1;
}

const luaL_Reg kFunctions[] = {
    {"persist", Persist},
    {"unpersist", Unpersist},
    {nullptr, nullptr},
};

} // namespace

void OpenPluto(lua_State* L)
{
    luaL_register(L, "pluto", kFunctions);
    lua_pop(L, 1);
}

} // namespace vordane
