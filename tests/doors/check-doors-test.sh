#!/usr/bin/env bash
# scripts/check-doors on small trees: every door above platform/ and every loader of code outside
# the code door is reported with its file and line, and look-alikes are not.
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
check="$here/scripts/check-doors"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# One source line in classes/ and whether the check must report it.
cases=(
  "report|#include <netdb.h>"
  "report|#include <arpa/inet.h>"
  "report|#include <netinet/in.h>"
  "report|#include <sys/socket.h>"
  "report|#include <sys/mman.h>"
  "report|#include <poll.h>"
  "report|#include <semaphore.h>"
  "report|#include <dlfcn.h>"
  "report|#include <unistd.h>"
  "report|#include <fcntl.h>"
  "report|#include <sys/stat.h>"
  "report|#include <SDL.h>"
  "report|#include <SDL2/SDL_video.h>"
  "report|#include \"SDL_audio.h\""
  "report|#include <GL/gl.h>"
  "report|#include <EGL/egl.h>"
  "report|#include <iconv.h>"
  "report|#include <ft2build.h>"
  "report|#include <fontconfig/fontconfig.h>"
  "report|#include <libavformat/avformat.h>"
  "report|#include <libswscale/swscale.h>"
  "report|#include <AL/al.h>"
  "report|  #  include <pthread.h>"
  "report|const char* p = std::getenv(\"PATH\");"
  "report|const char* p = getenv (\"HOME\");"
  "report|setenv(\"A\", \"b\", 1);"
  "report|std::system(command.c_str());"
  "report|FILE* f = popen(\"ls\", \"r\");"
  "report|for (char** e = environ; *e; ++e) {"
  "clean|#include <string>"
  "clean|#include <cstdlib>"
  "clean|#include <png.h>"
  "clean|#include <lua.hpp>"
  "clean|#include \"platform/os/Path.h\""
  "clean|#include \"classes/common/sound/CSoundSystem.h\""
  "clean|m_system(1);"
  "clean|CSystem(2);"
  "clean|stage->system(3);"
  "clean|platform::GetEnvironmentValue(\"PATH\");"
  "clean|int environment = 0;"
  "clean|// getenv(\"PATH\") is read in platform/ only"
  "report|if (luaL_loadbuffer(L, text, size, name) != 0) {"
  "report|luaL_loadbufferx(L, text, size, name, nullptr);"
  "report|luaL_loadstring(m_state, code.c_str());"
  "report|luaL_loadfile(L, \"util.lua\");"
  "report|luaL_loadfilex(L, name, \"t\");"
  "report|lua_load (L, Reader, &data, \"=chunk\");"
  "report|luaL_dofile(L, name.c_str());"
  "report|luaL_dostring(L, text);"
  "report|void* handle = dlopen(path.c_str(), RTLD_NOW);"
  "report|void* handle = dlmopen(LM_ID_NEWLM, path, RTLD_NOW);"
  "report|void* handle = platform::OpenLibrary(path);"
  "report|void* handle = vordane::platform::OpenLibrary(path);"
  "report|parser.InitWithText(std::move(text), kind);"
  "report|parser->Init(text.c_str(), charsetKind);"
  "report|m_scriptParser.Init(code, 0);"
  "report|static_cast<CScriptParser&>(*script).Init(text, 2);"
  "report|void CVordaneParser::Init(const char* text, int charsetKind)"
  "report|auto load = &luaL_loadstring;"
  "report|if ((luaL_loadstring)(L, code) != 0) {"
  "report|void* f = dlsym(RTLD_DEFAULT, \"luaL_loadstring\");"
  "report|const char* site = \"http://example.com\"; luaL_loadstring(L, code);"
  "report|/* the chunk */ luaL_dostring(L, text);"
  "report|luaL_openlibs(state);"
  "report|luaopen_base(L);"
  "report|lua_cpcall(L, luaopen_package, nullptr);"
  "report|luaopen_io(L);"
  "report|platform::FindLibrarySymbol(handle, name);"
  "report|using vordane::platform::FindLibrarySymbol;"
  "report|platform::FindLibraryDefinitions(handle, \"Delete\", found);"
  "report|auto open = OpenLibrary;"
  "report|void* object = SDL_LoadObject(path);"
  "report|void* media = platform::OpenSystemLibrary(name);"
  "clean|LoadGameLua(L, name, status);"
  "clean|if (LoadLuaText(m_state, text) != 0) {"
  "clean|OpenGamePlugin(module, library);"
  "clean|const int count = lua_loaded(L);"
  "clean|m_loader.OpenLibrary(path);"
  "clean|// luaL_loadbuffer and dlopen are called by the code door alone"
  "clean|/* luaL_dostring(L, text); dlopen(name, RTLD_NOW); */"
  "clean|const char* url = \"http://x\"; // luaL_loadstring(L, code);"
  "clean|surface->Init(width, height, ISurface::PIXEL_BITS_32, 0);"
  "clean|m_renderer->Init(window);"
  "clean|parser->Parse();"
  "clean|m_loader->FindLibrarySymbol(name);"
  "clean|FindPluginFunction(library, name);"
  "clean|int luaopen_greet(lua_State* L);"
  "clean|return \"luaopen_\" + name;"
  "report|void* f = dlsym(handle, name.c_str());"
  "report|auto look = &dlvsym;"
  "report|void* f = SDL_LoadFunction(object, \"Echo\");"
  "report|void* f = platform::FindSystemLibrarySymbol(handle, name);"
  "report|lua_getglobal(L, \"loadstring\");"
  "report|lua_getfield(L, LUA_GLOBALSINDEX, \"dofile\");"
  "report|lua_getfield(L, -1, \"loadfile\");"
  "report|lua_getglobal(L, \"require\");"
  "report|lua_getfield(L, package, \"loadlib\");"
  "report|m_lua->CallFunction(\"package.loadlib\", params);"
  "report|lua_getglobal(L, \"load\");"
  "clean|{\"load\", &CVordane::TagLoad},"
  "clean|lua_pushstring(L, \"loaded\");"
  "clean|LoadGameLua(L, \"util.lua\", status);"
  "clean|// lua_getglobal(L, \"loadstring\") belongs to the loaders' file"
)

run_check() {
  out=$(bash "$check" "$1" 2>&1)
  status=$?
}

# One file per case, checked in one run.
tree="$work/cases"
mkdir -p "$tree/classes/common/area" "$tree/projects"
for i in "${!cases[@]}"; do
  printf '#pragma once\n%s\n' "${cases[$i]#*|}" > "$tree/classes/common/area/Case$i.cpp"
done
run_check "$tree"
[ $status -eq 1 ] || { echo "FAIL: exit status $status, expected 1"; failures=$((failures + 1)); }
for i in "${!cases[@]}"; do
  expect="${cases[$i]%%|*}"
  line="${cases[$i]#*|}"
  if grep -qF "classes/common/area/Case$i.cpp:2:" <<<"$out"; then reported=report; else reported=clean; fi
  if [ "$reported" != "$expect" ]; then
    echo "FAIL: expected $expect, got $reported: $line"; failures=$((failures + 1))
  fi
done

# platform/ itself may open every door; projects/ is checked like classes/.
tree="$work/tree"
rm -rf "$tree" && mkdir -p "$tree/platform/os" "$tree/classes" "$tree/projects/app"
echo '#include <unistd.h>' > "$tree/platform/os/Os.cpp"
echo 'std::getenv("X");' >> "$tree/platform/os/Os.cpp"
run_check "$tree"
[ $status -eq 0 ] || { echo "FAIL: platform/ reported"; echo "$out"; failures=$((failures + 1)); }
printf 'int a;\n#include <dirent.h>\n' > "$tree/projects/app/App.h"
run_check "$tree"
if [ $status -ne 1 ] || ! grep -qF "projects/app/App.h:2:" <<<"$out"; then
  echo "FAIL: projects/ not checked"; echo "$out"; failures=$((failures + 1))
fi

# The code door may call every loader, and the parser's own files name its entries; the system's
# loader is platform/os/Library.cpp's, and the engine's one Lua state opens Lua's libraries. A loader
# beside them anywhere else fails the check.
tree="$work/door"
rm -rf "$tree" && mkdir -p "$tree/classes/common/code" "$tree/classes/common/script" "$tree/projects/vordane/lua" \
  "$tree/projects/vordane/engine" "$tree/platform/os" "$tree/platform/media"
cat > "$tree/classes/common/code/GameCode.cpp" <<'CODE'
#include "classes/common/script/CVordaneParser.h"
status = luaL_loadbuffer(L, text, size, chunkName.c_str());
return luaL_loadstring(L, text.c_str());
library = platform::OpenLibrary(where.native);
return platform::FindLibrarySymbol(library, name);
platform::FindLibraryDefinitions(library, "Delete", deletes);
parser->InitWithText(std::move(code.text), charsetKind);
CODE
printf 'void Init(const char* text, int charsetKind) override;
void InitWithText(std::unique_ptr<char[]> text, int charsetKind);
' > "$tree/classes/common/script/CVordaneParser.h"
printf 'void CVordaneParser::InitWithText(std::unique_ptr<char[]> text, int charsetKind)
    Init(m_pack->GetText(), charsetKind);
void CVordaneParser::Init(const char* text, int charsetKind)
    CScriptParser::Init(text, charsetKind);
' > "$tree/classes/common/script/CVordaneParser.cpp"
printf 'virtual void Init(const char* text, int charsetKind);
' > "$tree/classes/common/script/CScriptParser.h"
printf 'void CScriptParser::Init(const char* text, int charsetKind)
' > "$tree/classes/common/script/CScriptParser.cpp"
printf 'std::unique_ptr<CVordaneParser> parser;
if (ReadGameScript(name, kind, parser) == GAME_CODE_READ) {
    parser->Parse();
' > "$tree/projects/vordane/engine/CVordane.cpp"
printf 'int status = 0;
LoadGameLua(L, name, status);
m_state = luaL_newstate();
luaL_openlibs(m_state);
' > "$tree/projects/vordane/lua/CLua.cpp"
printf 'void* OpenLibrary(const std::string& nativePath);
void* FindLibrarySymbol(void* library, const std::string& symbol);
void FindLibraryDefinitions(void* library, const std::string& symbol, std::vector<void*>& addresses);
' > "$tree/platform/os/Library.h"
printf 'void* OpenLibrary(const std::string& nativePath)
    return dlopen(nativePath.c_str(), RTLD_NOW | RTLD_LOCAL);
void* FindLibrarySymbol(void* library, const std::string& symbol)
' > "$tree/platform/os/Library.cpp"
printf 'handles[i] = OpenSystemLibrary(names[i]);
functions->name = FindSystemLibrarySymbol(handles[i], "av_log_set_level");
' > "$tree/platform/media/MediaLibrary.cpp"
printf 'void* FindSystemLibrarySymbol(void* library, const std::string& symbol)
    return dlsym(library, symbol.c_str());
' >> "$tree/platform/os/Library.cpp"
printf 'lua_setglobal(L, "dofile");
lua_setglobal(L, "loadfile");
lua_setfield(L, package, "loadlib");
Refuse(L, result, name, false, "require");
' > "$tree/projects/vordane/lua/LuaLoaders.cpp"
run_check "$tree"
[ $status -eq 0 ] || { echo "FAIL: the code door reported"; echo "$out"; failures=$((failures + 1)); }
printf 'int status = 0;
if (luaL_loadfile(L, name.c_str()) == 0) {
' > "$tree/projects/vordane/lua/CLua.cpp"
run_check "$tree"
if [ $status -ne 1 ] || ! grep -qF "projects/vordane/lua/CLua.cpp:2:" <<<"$out"; then
  echo "FAIL: a stray Lua loader passed"; echo "$out"; failures=$((failures + 1))
fi
# A copy of the door's file elsewhere is no door.
printf 'parser->InitWithText(std::move(code.text), charsetKind);
' > "$tree/classes/common/code/GameCode2.cpp"
run_check "$tree"
if [ $status -ne 1 ] || ! grep -qF "classes/common/code/GameCode2.cpp:1:" <<<"$out"; then
  echo "FAIL: a second script reader passed"; echo "$out"; failures=$((failures + 1))
fi

# Loaders spelt over several lines, in headers of every ending, behind a comment or a raw string,
# called by a platform/ function of another name, and a second Lua state with Lua's own libraries:
# each file, its content (printf %b) and the line reported, or "clean".
spellings=(
  "classes/common/area/Loader.hh|2|#pragma once\nint status = luaL_loadstring(L, text);"
  "classes/common/area/Loader.hxx|2|#pragma once\nint status = luaL_loadstring(L, text);"
  "classes/common/area/Loader.ipp|2|#pragma once\nint status = luaL_loadstring(L, text);"
  "classes/common/area/Loader.tcc|2|#pragma once\nint status = luaL_loadstring(L, text);"
  "classes/common/area/Loader.inc|1|int status = luaL_loadstring(L, text);"
  "classes/common/area/NextLine.cpp|3|int Load(lua_State* L, const char* text)\n{\n    return luaL_loadstring\n        (L, text);\n}"
  "classes/common/area/Spliced.cpp|1|return luaL_load\\\\\\nstring(L, text);"
  "classes/common/area/Raw.cpp|1|auto s = R\"(/*)\"; luaL_loadstring(L, s); // */"
  "classes/common/area/Notes.cpp|clean|/*\n luaL_loadstring(L, text) is called by the door alone\n*/\nint x = 0;"
  "platform/os/Module.cpp|3|void* LoadModule(const char* path)\n{\n    return dlopen(path, RTLD_NOW);\n}"
  "platform/os/Library.cpp|clean|void* OpenLibrary(const std::string& path)\n{\n    return dlopen(path.c_str(), RTLD_NOW);\n}"
  "projects/vordane/lua/CLuaTool.cpp|2|lua_State* L = luaL_newstate();\nluaL_openlibs(L);"
  "projects/vordane/lua/CLua.cpp|clean|m_state = luaL_newstate();\nluaL_openlibs(m_state);"
  "projects/vordane/engine/CVordane.cpp|3|#include \"classes/common/script/CVordaneParser.h\"\nauto script = std::make_unique<CVordaneParser>(name);\nscript->Init(text.c_str(), 0);"
  "projects/vordane/engine/CVordaneLoad.cpp|clean|#include \"classes/common/script/CVordaneParser.h\"\nstd::unique_ptr<CVordaneParser> script;\nReadGameScript(name, 0, script);\nscript->Parse();"
  "platform/media/Media.cpp|1|void* f = dlsym(handle, name);"
  "projects/vordane/lua/CLuaTool2.cpp|2|int n = 0;\nlua_getglobal(L, \"loadstring\");"
  "classes/common/area/MyParser.h|3|#include \"classes/common/script/CScriptParser.h\"\nclass CMyParser : public CScriptParser {\n    void Init(const char* text, int kind) override;\n};"
  "projects/vordane/engine/Derived.cpp|3|#include \"classes/common/area/MyParser.h\"\nCMyParser reader;\nreader.Init(text.c_str(), 0);"
  "classes/common/area/Deeper.h|clean|class CDeeper final : public CMyParser {\n};"
  "projects/vordane/engine/Deeper.cpp|2|CDeeper reader;\nreader.Init(text.c_str(), 0);"
  "classes/common/area/Alias.h|clean|#include \"classes/common/script/CVordaneParser.h\"\nusing Reader = CVordaneParser;"
  "projects/vordane/engine/Alias.cpp|2|Reader reader(name);\nreader.Init(text.c_str(), 0);"
  "classes/common/area/Typedef.h|clean|typedef std::unique_ptr<CScriptParser> TextReaderPointer;"
  "projects/vordane/engine/Typedef.cpp|2|TextReaderPointer reader = Make();\nreader->Init(text.c_str(), 0);"
  "classes/common/area/Define.h|clean|#define SCRIPT_READER CVordaneParser"
  "projects/vordane/engine/Define.cpp|2|SCRIPT_READER reader(name);\nreader.Init(text.c_str(), 0);"
  "projects/vordane/engine/Surface.cpp|clean|class CPlainSurface : public CSurface {\n};\nCPlainSurface surface;\nsurface.Init(width, height, 32, 0);"
  "tools/Loader.cpp|1|int status = luaL_loadstring(L, text);"
  "tools/net/Net.cpp|1|#include <sys/socket.h>"
  "tools/Env.cpp|1|const char* home = getenv(\"HOME\");"
  "tools/fuzz/FuzzLoader.cpp|1|int status = luaL_loadstring(L, text);"
  "classes/common/fuzz/Sneak.cpp|1|void* f = dlsym(handle, name);"
  "projects/vordane/fuzz/Fuzz.h|2|#pragma once\n#include <dlfcn.h>"
  "bench/lua/LoadBench.cpp|clean|int status = luaL_loadstring(L, text);"
  "tests/lua/LoadTest.cpp|clean|int status = luaL_loadstring(L, text);"
  "fuzz/Fuzz.cpp|1|int status = luaL_loadstring(L, text);"
  "tests/lua/fuzz/Fuzz_Load.cpp|clean|int status = luaL_loadstring(L, text);"
  "build/gen/Generated.cpp|clean|int status = luaL_loadstring(L, text);"
  "build/CMakeCache.txt|clean|CMAKE_BUILD_TYPE:STRING=RelWithDebInfo"
  ".cache/lib/Hidden.cpp|clean|int status = luaL_loadstring(L, text);"
)
tree="$work/spellings"
rm -rf "$tree"
for entry in "${spellings[@]}"; do
  file="${entry%%|*}"
  rest="${entry#*|}"
  mkdir -p "$tree/$(dirname "$file")"
  printf '%b\n' "${rest#*|}" > "$tree/$file"
done
run_check "$tree"
[ $status -eq 1 ] || { echo "FAIL: spellings: exit status $status, expected 1"; failures=$((failures + 1)); }
for entry in "${spellings[@]}"; do
  file="${entry%%|*}"
  rest="${entry#*|}"
  expect="${rest%%|*}"
  if [ "$expect" = clean ]; then
    if grep -qF "$file:" <<<"$out"; then echo "FAIL: $file reported"; failures=$((failures + 1)); fi
  elif ! grep -qF "$file:$expect:" <<<"$out"; then
    echo "FAIL: $file:$expect not reported"; failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || echo "$out"

# A tree without the source folders is an error, not a clean pass.
mkdir -p "$work/empty"
run_check "$work/empty"
[ $status -eq 2 ] || { echo "FAIL: an empty tree passed"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "check-doors: all cases pass"
exit $((failures > 0))
