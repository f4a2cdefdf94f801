// A plug-in as games ship them: a function taking and returning text, and "Delete" to free it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {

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

#ifndef ECHO_PLUGIN_WITHOUT_DELETE
// Records each release in the file named by ECHO_PLUGIN_LOG, so callers can see it happen.
void Delete(const char* text)
{
    if (const char* log = std::getenv("ECHO_PLUGIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "deleted %s\n", text);
            std::fclose(file);
        }
    }
    std::free(const_cast<char*>(text));
}
#endif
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
