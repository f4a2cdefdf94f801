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
// match is inside. Far more than a pattern a game writes has (later Lua versions allow 200), and far
// below what the C stack holds: under 128 KB optimised, 1.5 MB unoptimised under the address
// sanitizer, beside the 2 MB (4 MB) that Lua's own limit of nested C calls may take, in the main
// thread's 8 MB, which every coroutine shares. Only one match on a thread is ever deep: a match leaves its recursion
// before it raises an error or calls Lua (a replacement function, a table's __index, a collection's
// finalizers), so that one called from there starts where the outer one stands at its top.
constexpr int kMaxDepth = 1000;
// Past the depth bound, in the words of later Lua versions.
const char kTooComplex[] = "pattern too complex";
// A call for a save stopped while the match was deep; the call's error ends it once it is out.
const char kStopped[] = "stopped";

unsigned char Byte(char c)
{
    return static_cast<unsigned char>(c);
}

// The letters that name a class, as bits from 'a'.
constexpr uint32_t Letter(char c)
{
    return 1u << (c - 'a');
}
constexpr uint32_t kClassLetters = Letter('a') | Letter('c') | Letter('d') | Letter('l') | Letter('p') | Letter('s') |
    Letter('u') | Letter('w') | Letter('x') | Letter('z');

// For each byte, the classes it belongs to (bits as kClassLetters), by the C library's tests in the
// locale as it was last taken, as Lua's own matcher asks them: a look-up, where a call for each test
// cost a tenth of a match.
struct SClasses {
    SClasses() { Take(); }
    void Take()
    {
        for (int c = 0; c < 256; ++c) {
            of[c] = (std::isalpha(c) ? Letter('a') : 0) | (std::iscntrl(c) ? Letter('c') : 0) |
                (std::isdigit(c) ? Letter('d') : 0) | (std::islower(c) ? Letter('l') : 0) |
                (std::ispunct(c) ? Letter('p') : 0) | (std::isspace(c) ? Letter('s') : 0) |
                (std::isupper(c) ? Letter('u') : 0) | (std::isalnum(c) ? Letter('w') : 0) |
                (std::isxdigit(c) ? Letter('x') : 0) | (c == 0 ? Letter('z') : 0);
        }
    }
    uint32_t of[256];
};

SClasses s_classes;

struct SCapture {
    const char* start;
    ptrdiff_t length;
};

// One subject matched by Lua 5.1's rules, one attempt after another; counted, its steps are charged
// to the call for a save it runs in. Plain data alone: an error leaves it by longjmp, raised only
// from its top (Raise). The pattern ends at its first zero byte, as in Lua.
template<bool kCounted>
class CMatcher {
public:
    CMatcher(lua_State* L, const char* subject, size_t length) : m_L(L), m_begin(subject), m_end(subject + length) {}

    lua_State* State() const { return m_L; }
    const char* End() const { return m_end; }

    // The end of a match of pattern p starting at s, or null; the captures start anew. A failure
    // (a malformed pattern, too deep a match, a stopped call) is raised here, out of the recursion.
    const char* Attempt(const char* s, const char* p)
    {
        m_level = 0;
        const char* const end = Match(s, p);
        if (end == Failed()) {
            Raise();
        }
        return end;
    }

    // Ends the function with the failure the match came back with. A call for a save that is
    // stopped ends with its own error, whatever the match met after the stop; past the depth bound
    // it stops as past its work bound.
    void Raise()
    {
        if (kCounted) {
            Charge();
            if (m_error == kTooComplex) {
                CLuaCharge::StopPastWork(m_L);
            }
        }
        luaL_error(m_L, "%s", m_error);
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
            if (kCounted && m_error != nullptr) {
                Raise();
            }
            s = at + 1;
        }
        return nullptr;
    }

    void Count(size_t steps)
    {
        if (kCounted && (m_steps += steps) >= uint64_t(CWorkBudget::kLuaRoundSteps)) {
            ChargeRound();
        }
    }

    // Charges the steps not charged yet, and ends the function if the call is stopped; the end of
    // every function.
    void Charge()
    {
        if (kCounted) {
            const uint64_t steps = m_steps;
            m_steps = 0;
            CLuaCharge::ChargeSteps(m_L, steps);
        }
    }

private:
    // What a match comes back with when it failed; every caller hands it on as it hands on a match.
    static const char* Failed()
    {
        static const char failed = 0;
        return &failed;
    }

    const char* Fail(const char* error)
    {
        m_error = error;
        return Failed();
    }

    // A round of steps charged deep in a match, where no error may be raised yet. A stopped call goes
    // no deeper: what runs on until the match is out is bounded by the pattern.
    void ChargeRound()
    {
        const uint64_t steps = m_steps;
        m_steps = 0;
        if (CLuaCharge::TakeSteps(m_L, steps) && m_error == nullptr) {
            m_error = kStopped;
            m_deepest = -1;
        }
    }

    const char* Match(const char* s, const char* p)
    {
        if (++m_depth > (kCounted ? m_deepest : kMaxDepth)) {
            --m_depth;
            return m_error != nullptr ? Failed() : Fail(kTooComplex);
        }
        const char* const end = MatchHere(s, p);
        --m_depth;
        return end;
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
                    if (s == nullptr || s == Failed()) {
                        return s;
                    }
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p += 2;
                    if (*p != '[') {
                        return Fail("missing '[' after '%f' in pattern");
                    }
                    const char* const ep = ClassEnd(p);
                    if (ep == nullptr) {
                        return Failed();
                    }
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
                    if (s == nullptr || s == Failed()) {
                        return s;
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
            if (ep == nullptr) {
                return Failed();
            }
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

    // Past the single class at p: an escape's letter, a set's ']', or the character itself; null
    // when the pattern is malformed there, the failure kept.
    const char* ClassEnd(const char* p)
    {
        const char first = *p++;
        if (first == kEscape) {
            if (*p == '\0') {
                m_error = "malformed pattern (ends with '%')";
                return nullptr;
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
                m_error = "malformed pattern (missing ']')";
                return nullptr;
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
        // The class letters are ASCII in every locale: the lower-case bit picks the class and says
        // whether it is the class or its complement.
        const int lower = letter | 0x20;
        if (lower < 'a' || lower > 'z' || ((1u << (lower - 'a')) & kClassLetters) == 0) {
            // Any other escaped character stands for itself.
            return letter == c;
        }
        const bool matches = (s_classes.of[c] & (1u << (lower - 'a'))) != 0;
        return (letter & 0x20) != 0 ? matches : !matches;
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
            return Fail("too many captures");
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
            return Fail("invalid pattern capture");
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
            return Fail("unbalanced pattern");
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
            return Fail("invalid capture index");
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
    uint64_t m_steps = 0;
    // Why the match came back Failed(), until it is raised.
    const char* m_error = nullptr;
    int m_depth = 0;
    // The depth bound, none once a counted call is stopped.
    int m_deepest = kMaxDepth;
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

template<bool kCounted>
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
    CMatcher<kCounted> matcher(L, subject, length);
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
template<bool kCounted>
int NextMatch(lua_State* L)
{
    size_t length = 0;
    const char* const subject = lua_tolstring(L, lua_upvalueindex(1), &length);
    const char* const pattern = lua_tostring(L, lua_upvalueindex(2));
    CMatcher<kCounted> matcher(L, subject, length);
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

// An iterator counts where it is called: one made in a call for a save may be called after it.
int NextMatchAny(lua_State* L)
{
    return CLuaCharge::IsCounting(L) ? NextMatch<true>(L) : NextMatch<false>(L);
}

int Gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, NextMatchAny, 3);
    return 1;
}

// The replacement text (the third argument) for the match s to e: "%0" is the whole match, "%1" to
// "%9" its captures, and "%" before any other character that character.
template<bool kCounted>
void AddText(CMatcher<kCounted>& matcher, luaL_Buffer& buffer, const char* s, const char* e)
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

template<bool kCounted>
void AddReplacement(CMatcher<kCounted>& matcher, luaL_Buffer& buffer, const char* s, const char* e)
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

template<bool kCounted>
int Substitute(lua_State* L)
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
    CMatcher<kCounted> matcher(L, subject, length);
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

int Find(lua_State* L)
{
    return CLuaCharge::IsCounting(L) ? FindOrMatch<true>(L, true) : FindOrMatch<false>(L, true);
}

int Match(lua_State* L)
{
    return CLuaCharge::IsCounting(L) ? FindOrMatch<true>(L, false) : FindOrMatch<false>(L, false);
}

int Gsub(lua_State* L)
{
    return CLuaCharge::IsCounting(L) ? Substitute<true>(L) : Substitute<false>(L);
}

// Lua's own os.setlocale, its upvalue; the classes follow what it set.
int SetLocale(lua_State* L)
{
    const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    s_classes.Take();
    return results;
}

} // namespace

void MatchWithOurs(lua_State* L)
{
    const luaL_Reg patterns[] = {{"find", Find}, {"match", Match}, {"gmatch", Gmatch}, {"gsub", Gsub}};
    lua_getglobal(L, LUA_STRLIBNAME);
    if (lua_istable(L, -1)) {
        for (const luaL_Reg& pattern : patterns) {
            lua_pushcfunction(L, pattern.func);
            lua_setfield(L, -2, pattern.name);
        }
    }
    lua_pop(L, 1);
    lua_getglobal(L, LUA_OSLIBNAME);
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "setlocale");
        if (lua_iscfunction(L, -1)) {
            lua_pushcclosure(L, SetLocale, 1);
            lua_setfield(L, -2, "setlocale");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

} // namespace vordane
