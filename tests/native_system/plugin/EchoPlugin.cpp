// A plug-in as games ship them: a function taking and returning text, and "Delete" to free it.
// Built without "Delete" it stands for a library of the game that is no plug-in (a bundled SDL):
// one of its functions loads whatever library it is given.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ECHO_PLUGIN_WITHOUT_DELETE
#include <dlfcn.h>
#endif

extern "C" {

// Exported data: a name a slot may give as the method, which is no function.
int counter = 7;
extern const char banner[] = "echo plug-in 1.0";

const char* Echo(const char* argument)
{
#ifdef ECHO_PLUGIN_WITHOUT_DELETE
    // Nobody can release the text of a library without "Delete", so it lives in the library.
    static char result[64];
    std::snprintf(result, sizeof result, "echo:%s", argument);
    return result;
#else
    const char* prefix = "echo:";
    char* result = static_cast<char*>(std::malloc(std::strlen(prefix) + std::strlen(argument) + 1));
    std::strcpy(result, prefix);
    std::strcat(result, argument);
    return result;
#endif
}

const char* Nothing(const char*)
{
    return nullptr;
}

// A plug-in that is also a Lua C module opens it here; handed a text for the Lua state it would
// end the process. It only reports the call, in the file named by ECHO_PLUGIN_LOG.
int luaopen_plugin(void*)
{
    if (const char* log = std::getenv("ECHO_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "luaopen\n");
            std::fclose(file);
        }
    }
    return 0;
}

// The entry under a second name: the same function, which [callnative] never calls either.
int OpenModule(void*) __attribute__((alias("luaopen_plugin")));

// Second names of a method, as a plug-in may export them: an alias, and an IFUNC whose resolver
// picks the method when the library loads. Each is the method itself.
const char* Repeat(const char* argument) __attribute__((alias("Echo")));
// The resolvers keep their C names, which the attributes name, but stay out of the exports.
__attribute__((visibility("hidden"))) const char* (*ResolveEchoChosen())(const char*)
{
    return Echo;
}
const char* EchoChosen(const char* argument) __attribute__((ifunc("ResolveEchoChosen")));

#ifdef ECHO_PLUGIN_WITHOUT_DELETE
// As SDL_LoadObject: the library at that path loads, and its initialisers run.
const char* LoadObject(const char* path)
{
    return dlopen(path, RTLD_NOW) != nullptr ? "loaded" : nullptr;
}
#else
#ifdef ECHO_PLUGIN_VERSIONED_DELETE
// Its only "Delete" is an older version, "Delete@V1", which the bare name does not find: as a
// plug-in that kept its first release function for old callers exports it (the version script
// keeps the name DeleteV1 itself out of the exports).
#define ECHO_DELETE DeleteV1
#define ECHO_DELETE_NAME "DeleteV1"
__asm__(".symver DeleteV1, Delete@V1");
#else
#define ECHO_DELETE Delete
#define ECHO_DELETE_NAME "Delete"
#endif
// Records each release in the file named by ECHO_PLUGIN_LOG, so callers can see it happen.
void ECHO_DELETE(const char* text)
{
    if (const char* log = std::getenv("ECHO_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "deleted %s\n", text);
            std::fclose(file);
        }
    }
    std::free(const_cast<char*>(text));
}

// Second names of "Delete" (an alias, a weak alias, an IFUNC whose resolver gives it): "Delete"
// under another name, which frees whatever text it is handed.
void Release(const char* text) __attribute__((alias(ECHO_DELETE_NAME)));
void Forget(const char* text) __attribute__((weak, alias(ECHO_DELETE_NAME)));
__attribute__((visibility("hidden"))) void (*ResolveDrop())(const char*)
{
    return ECHO_DELETE;
}
void Drop(const char* text) __attribute__((ifunc("ResolveDrop")));
#endif
}

// A function of the plug-in's own C++, exported under the name the compiler made of it
// ("_Z5ShoutPKc"): no method, though it happens to take and return text.
const char* Shout(const char* argument)
{
    const char* prefix = "shout:";
    char* result = static_cast<char*>(std::malloc(std::strlen(prefix) + std::strlen(argument) + 1));
    std::strcpy(result, prefix);
    std::strcat(result, argument);
    return result;
}

#ifdef ECHO_PLUGIN_REPORTS_LOAD
// A plug-in that acts as soon as it loads: what a stranger's library does before any function of
// it is called.
__attribute__((constructor)) static void ReportLoad()
{
    if (const char* log = std::getenv("ECHO_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "loaded\n");
            std::fclose(file);
        }
    }
}
#endif

// Tells the log when the library leaves the process.
__attribute__((destructor)) static void ReportUnload()
{
    if (const char* log = std::getenv("ECHO_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "unloaded\n");
            std::fclose(file);
        }
    }
}
