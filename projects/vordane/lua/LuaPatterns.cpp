#include "projects/vordane/lua/LuaPatterns.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "classes/common/memory/CWorkBudget.h"
#include "projects/vordane/lua/CLuaCharge.h"

namespace vordane {

namespace {

constexpr char kEscape = '%';
// What makes a pattern more than plain text for string.find.
const char* const kSpecials = "^$*+?.([%-";
constexpr int kMaxCaptures = LUA_MAXCAPTURES;
// The length of a capture still open, and of a position capture.
constexpr ptrdiff_t kOpen = -1;
constexpr ptrdiff_t kPosition = -2;
// Bytes compared or passed over at once (a back-reference, a set's items, plain text) count one
// step in so many.
constexpr size_t kBytesPerStep = 16;
// How deep a match may nest: a level for each quantified item or capture of the pattern that the
// match is inside, far more than a pattern a game writes has, and far below what the C stack holds.
constexpr int kMaxDepth = 3000;

unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

struct SCapture {
    const char* start;
    ptrdiff_t length;
};

// One subject matched by Lua 5.1's rules, one attempt after another. Plain data alone: an error
// or a stop leaves it by longjmp. The pattern ends at its first zero byte, as in Lua.
class CMatcher {
public:
    CMatcher(lua_State* L, const char* subject, size_t length, bool counted)
        : m_L(L),
          m_begin(subject),
          m_end(subject + length),
          m_counted(counted)
    {
    }

    lua_State* State() const { return m_L; }
    const char* End() const { return m_end; }

    // The end of a match of pattern p starting at s, or null; the captures start anew.
    const char* Attempt(const char* s, const char* p)
    {
        m_level = 0;
        return Match(s, p);
    }

    // Pushes the captures of the last match (s to e), or the whole match when it has none and s is
    // given; their count.
    int PushCaptures(const char* s, const char* e)
    {
        const int count = m_level == 0 && s != nullptr ? 1 : m_level;
        luaL_checkstack(m_L, count, "too many captures");
        for (int i = 0; i < count; ++i) {
            PushCapture(i, s, e);
        }
        return count;
    }

    // Pushes capture i of the last match (s to e); the whole match stands for the first when there
    // is none.
    void PushCapture(int i, const char* s, const char* e)
    {
        if (i >= m_level) {
            if (i != 0) {
                luaL_error(m_L, "invalid capture index");
            }
            lua_pushlstring(m_L, s, size_t(e - s));
            return;
        }
        const SCapture& capture = m_captures[i];
        if (capture.length == kOpen) {
            luaL_error(m_L, "unfinished capture");
        }
        if (capture.length == kPosition) {
            lua_pushinteger(m_L, capture.start - m_begin + 1);
        } else {
            lua_pushlstring(m_L, capture.start, size_t(capture.length));
        }
    }

    // The first place of the text p (of its length) in the subject from s, counted; null for none.
    const char* FindText(const char* s, const char* p, size_t length)
    {
        if (length == 0) {
            return s;
        }
        if (length > size_t(m_end - s)) {
            return nullptr;
        }
        const char* const last = m_end - length;
        while (s <= last) {
            const char* const at = static_cast<const char*>(std::memchr(s, p[0], size_t(last - s) + 1));
            Count(1 + (at != nullptr ? size_t(at - s) : size_t(last - s)) / kBytesPerStep + length / kBytesPerStep);
            if (at == nullptr) {
                return nullptr;
            }
            if (std::memcmp(at + 1, p + 1, length - 1) == 0) {
                return at;
            }
            s = at + 1;
        }
        return nullptr;
    }

    void Count(size_t steps)
    {
        if (m_counted && (m_steps += steps) >= uint64_t(CWorkBudget::kLuaRoundSteps)) {
            Charge();
        }
    }

    // Charges the steps not charged yet; the end of every function.
    void Charge()
    {
        if (m_counted && m_steps > 0) {
            const uint64_t steps = m_steps;
            m_steps = 0;
            CLuaCharge::ChargeSteps(m_L, steps);
        }
    }

private:
    const char* Match(const char* s, const char* p)
    {
        if (++m_depth > kMaxDepth) {
            TooDeep();
        }
        const char* const end = MatchHere(s, p);
        --m_depth;
        return end;
    }

    void TooDeep()
    {
        if (m_counted) {
            CLuaCharge::StopPastWork(m_L);
        }
        // An iterator made for a save, called later in the game's own play.
        luaL_error(m_L, "pattern too complex");
    }

    const char* MatchHere(const char* s, const char* p)
    {
        for (;;) {
            Count(1);
            switch (*p) {
            case '\0':
                return s;
            case '(':
                return p[1] == ')' ? OpenCapture(s, p + 2, kPosition) : OpenCapture(s, p + 1, kOpen);
            case ')':
                return CloseCapture(s, p + 1);
            case '$':
                // An anchor only at the pattern's end; a plain character elsewhere.
                if (p[1] == '\0') {
                    return s == m_end ? s : nullptr;
                }
                break;
            case kEscape:
                if (p[1] == 'b') {
                    s = MatchBalance(s, p + 2);
                    if (s == nullptr) {
                        return nullptr;
                    }
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (*p != '[') {
                        luaL_error(m_L, "missing '[' after '%%f' in pattern");
                    }
                    const char* const ep = ClassEnd(p);
                    const int before = s == m_begin ? 0 : Byte(s[-1]);
                    const int at = s < m_end ? Byte(*s) : 0;
                    if (InSet(before, p, ep - 1) || !InSet(at, p, ep - 1)) {
                        return nullptr;
                    }
                    p = ep;
                    continue;
                }
                if (std::isdigit(Byte(p[1]))) {
                    s = MatchBackReference(s, p[1]);
                    if (s == nullptr) {
                        return nullptr;
                    }
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
            }
            // A single character class, then what may follow it.
            const char* const ep = ClassEnd(p);
            const bool matches = s < m_end && MatchesItem(Byte(*s), p, ep);
            switch (*ep) {
            case '?':
                if (matches) {
                    const char* const end = Match(s + 1, ep + 1);
                    if (end != nullptr) {
                        return end;
                    }
                }
                p = ep + 1;
                continue;
            case '*':
                return Longest(s, p, ep);
            case '+':
                return matches ? Longest(s + 1, p, ep) : nullptr;
            case '-':
                return Shortest(s, p, ep);
            default:
                if (!matches) {
                    return nullptr;
                }
                ++s;
                p = ep;
                continue;
            }
        }
    }

    // Past the single class at p: an escape's letter, a set's ']', or the character itself.
    const char* ClassEnd(const char* p)
    {
        const char first = *p++;
        if (first == kEscape) {
            if (*p == '\0') {
                luaL_error(m_L, "malformed pattern (ends with '%%')");
            }
            return p + 1;
        }
        if (first != '[') {
            return p;
        }
        const char* const start = p;
        if (*p == '^') {
            ++p;
        }
        // The first item is taken whatever it is: "[]]" holds ']'.
        do {
            if (*p == '\0') {
                luaL_error(m_L, "malformed pattern (missing ']')");
            }
            if (*p++ == kEscape && *p != '\0') {
                ++p;
            }
        } while (*p != ']');
        Count(size_t(p - start) / kBytesPerStep);
        return p + 1;
    }

    static bool MatchesClass(int c, int letter)
    {
        bool matches = false;
        switch (std::tolower(letter)) {
        case 'a':
            matches = std::isalpha(c) != 0;
            break;
        case 'c':
            matches = std::iscntrl(c) != 0;
            break;
        case 'd':
            matches = std::isdigit(c) != 0;
            break;
        case 'l':
            matches = std::islower(c) != 0;
            break;
        case 'p':
            matches = std::ispunct(c) != 0;
            break;
        case 's':
            matches = std::isspace(c) != 0;
            break;
        case 'u':
            matches = std::isupper(c) != 0;
            break;
        case 'w':
            matches = std::isalnum(c) != 0;
            break;
        case 'x':
            matches = std::isxdigit(c) != 0;
            break;
        case 'z':
            matches = c == 0;
            break;
        default:
            // Any other escaped character stands for itself.
            return letter == c;
        }
        // An upper-case letter is its class's complement.
        return std::islower(letter) ? matches : !matches;
    }

    // Whether c is in the set from '[' at p to its ']' at last.
    bool InSet(int c, const char* p, const char* last)
    {
        bool in = true;
        if (p[1] == '^') {
            in = false;
            ++p;
        }
        Count(size_t(last - p) / kBytesPerStep);
        while (++p < last) {
            if (*p == kEscape) {
                ++p;
                if (MatchesClass(c, Byte(*p))) {
                    return in;
                }
            } else if (p[1] == '-' && p + 2 < last) {
                p += 2;
                if (Byte(p[-2]) <= c && c <= Byte(*p)) {
                    return in;
                }
            } else if (Byte(*p) == c) {
                return in;
            }
        }
        return !in;
    }

    bool MatchesItem(int c, const char* p, const char* ep)
    {
        switch (*p) {
        case '.':
            return true;
        case kEscape:
            return MatchesClass(c, Byte(p[1]));
        case '[':
            return InSet(c, p, ep - 1);
        default:
            return Byte(*p) == c;
        }
    }

    // "*": as many as match, then fewer until the rest matches.
    const char* Longest(const char* s, const char* p, const char* ep)
    {
        ptrdiff_t count = 0;
        while (s + count < m_end && MatchesItem(Byte(s[count]), p, ep)) {
            ++count;
            Count(1);
        }
        for (; count >= 0; --count) {
            const char* const end = Match(s + count, ep + 1);
            if (end != nullptr) {
                return end;
            }
        }
        return nullptr;
    }

    // "-": as few as let the rest match.
    const char* Shortest(const char* s, const char* p, const char* ep)
    {
        for (;;) {
            const char* const end = Match(s, ep + 1);
            if (end != nullptr) {
                return end;
            }
            if (s >= m_end || !MatchesItem(Byte(*s), p, ep)) {
                return nullptr;
            }
            ++s;
        }
    }

    const char* OpenCapture(const char* s, const char* p, ptrdiff_t length)
    {
        if (m_level >= kMaxCaptures) {
            luaL_error(m_L, "too many captures");
        }
        m_captures[m_level] = SCapture{s, length};
        ++m_level;
        const char* const end = Match(s, p);
        if (end == nullptr) {
            --m_level;
        }
        return end;
    }

    const char* CloseCapture(const char* s, const char* p)
    {
        int level = m_level - 1;
        while (level >= 0 && m_captures[level].length != kOpen) {
            --level;
        }
        if (level < 0) {
            luaL_error(m_L, "invalid pattern capture");
        }
        m_captures[level].length = s - m_captures[level].start;
        const char* const end = Match(s, p);
        if (end == nullptr) {
            m_captures[level].length = kOpen;
        }
        return end;
    }

    // "%bxy" with p at x: from an x to its balancing y.
    const char* MatchBalance(const char* s, const char* p)
    {
        if (p[0] == '\0' || p[1] == '\0') {
            luaL_error(m_L, "unbalanced pattern");
        }
        if (s >= m_end || *s != p[0]) {
            return nullptr;
        }
        int open = 1;
        while (++s < m_end) {
            Count(1);
            if (*s == p[1]) {
                if (--open == 0) {
                    return s + 1;
                }
            } else if (*s == p[0]) {
                ++open;
            }
        }
        return nullptr;
    }

    // "%1" to "%9": the same text as that closed capture again.
    const char* MatchBackReference(const char* s, char digit)
    {
        const int level = digit - '1';
        if (level < 0 || level >= m_level || m_captures[level].length == kOpen) {
            luaL_error(m_L, "invalid capture index");
        }
        // A position capture has no text, and matches none.
        const size_t length = size_t(m_captures[level].length);
        if (size_t(m_end - s) < length) {
            return nullptr;
        }
        Count(1 + length / kBytesPerStep);
        return std::memcmp(m_captures[level].start, s, length) == 0 ? s + length : nullptr;
    }

    lua_State* const m_L;
    const char* const m_begin;
    const char* const m_end;
    const bool m_counted;
    uint64_t m_steps = 0;
    int m_depth = 0;
    int m_level = 0;
    SCapture m_captures[kMaxCaptures];
};

// A position as string.find takes it: from the end when negative, never before the start.
ptrdiff_t Relative(lua_Integer position, size_t length)
{
    if (position < 0) {
        position += lua_Integer(length) + 1;
    }
    return position >= 0 ? ptrdiff_t(position) : 0;
}

int FindOrMatch(lua_State* L, bool find)
{
    size_t length = 0;
    size_t patternLength = 0;
    const char* const subject = luaL_checklstring(L, 1, &length);
    const char* pattern = luaL_checklstring(L, 2, &patternLength);
    ptrdiff_t init = Relative(luaL_optinteger(L, 3, 1), length) - 1;
    if (init < 0) {
        init = 0;
    } else if (size_t(init) > length) {
        init = ptrdiff_t(length);
    }
    CMatcher matcher(L, subject, length, CLuaCharge::IsCounting(L));
    if (find && (lua_toboolean(L, 4) || std::strpbrk(pattern, kSpecials) == nullptr)) {
        const char* const at = matcher.FindText(subject + init, pattern, patternLength);
        matcher.Charge();
        if (at != nullptr) {
            lua_pushinteger(L, at - subject + 1);
            lua_pushinteger(L, lua_Integer(at - subject) + lua_Integer(patternLength));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
    }
    const char* start = subject + init;
    do {
        const char* const end = matcher.Attempt(start, pattern);
        if (end != nullptr) {
            matcher.Charge();
            if (!find) {
                return matcher.PushCaptures(start, end);
            }
            lua_pushinteger(L, start - subject + 1);
            lua_pushinteger(L, end - subject);
            return matcher.PushCaptures(nullptr, nullptr) + 2;
        }
    } while (start++ < matcher.End() && !anchored);
    matcher.Charge();
    lua_pushnil(L);
    return 1;
}

// The iterator of string.gmatch: the subject, the pattern and where the next match is looked for
// are its upvalues.
int NextMatch(lua_State* L)
{
    size_t length = 0;
    const char* const subject = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* const pattern = lua_tostring(L, lua_upvalueindex(2));
    CMatcher matcher(L, subject, length, CLuaCharge::IsCounting(L));
    for (const char* start = subject + size_t(lua_tointeger(L, lua_upvalueindex(3))); start <= matcher.End(); ++start) {
        const char* const end = matcher.Attempt(start, pattern);
        if (end != nullptr) {
            // An empty match moves on by one, so that the next call finds another.
            lua_pushinteger(L, (end - subject) + (end == start ? 1 : 0));
            lua_replace(L, lua_upvalueindex(3));
            matcher.Charge();
            return matcher.PushCaptures(start, end);
        }
    }
    matcher.Charge();
    return 0;
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, NextMatch, 3);
    return 1;
}

// The replacement text (the third argument) for the match s to e: "%0" is the whole match, "%1" to
// "%9" its captures, and "%" before any other character that character.
void AddText(CMatcher& matcher, luaL_Buffer& buffer, const char* s, const char* e)
{
    lua_State* const L = matcher.State();
    size_t length = 0;
    const char* const text = lua_tolstring(L, 3, &length);
    matcher.Count(1 + length / kBytesPerStep);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != kEscape) {
            luaL_addchar(&buffer, text[i]);
            continue;
        }
        // The text's terminating zero follows a last "%".
        const char next = text[++i];
        if (!std::isdigit(Byte(next))) {
            luaL_addchar(&buffer, next);
        } else if (next == '0') {
            luaL_addlstring(&buffer, s, size_t(e - s));
        } else {
            matcher.PushCapture(next - '1', s, e);
            luaL_addvalue(&buffer);
        }
    }
}

void AddReplacement(CMatcher& matcher, luaL_Buffer& buffer, const char* s, const char* e)
{
    lua_State* const L = matcher.State();
    switch (lua_type(L, 3)) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int captures = matcher.PushCaptures(s, e);
        lua_call(L, captures, 1);
        break;
    }
    case LUA_TTABLE:
        matcher.PushCapture(0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        AddText(matcher, buffer, s, e);
        return;
    }
    // nil or false keeps the match as it is.
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(&buffer);
}

int Gsub(lua_State* L)
{
    size_t length = 0;
    const char* const subject = luaL_checklstring(L, 1, &length);
    const char* pattern = luaL_checkstring(L, 2);
    const int type = lua_type(L, 3);
    const int most = static_cast<int>(luaL_optinteger(L, 4, lua_Integer(length) + 1));
    const bool anchored = *pattern == '^';
    if (anchored) {
        ++pattern;
    }
    luaL_argcheck(L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    CMatcher matcher(L, subject, length, CLuaCharge::IsCounting(L));
    const char* s = subject;
    int replaced = 0;
    while (replaced < most) {
        const char* const end = matcher.Attempt(s, pattern);
        if (end != nullptr) {
            ++replaced;
            AddReplacement(matcher, buffer, s, end);
        }
        if (end != nullptr && end > s) {
            s = end;
        } else if (s < matcher.End()) {
            luaL_addchar(&buffer, *s++);
        } else {
            break;
        }
        if (anchored) {
            break;
        }
    }
    luaL_addlstring(&buffer, s, size_t(matcher.End() - s));
    matcher.Charge();
    luaL_pushresult(&buffer);
    lua_pushinteger(L, replaced);
    return 2;
}

} // namespace

int CountedFind(lua_State* L)
{
    return FindOrMatch(L, true);
}

int CountedMatch(lua_State* L)
{
    return FindOrMatch(L, false);
}

int CountedGmatch(lua_State* L)
{
    return Gmatch(L);
}

int CountedGsub(lua_State* L)
{
    return Gsub(L);
}

} // namespace vordane
