/*
 * Loads FFmpeg's five libraries on the first call, fills a table of their functions and keeps the
 * result, success or null, in one process-wide state. SetMediaLibraryNames swaps the names and
 * clears the kept result so the next OpenMediaLibraries tries again. Filled tables are never
 * freed, so a pointer handed out earlier stays valid after a reset.
 */
#include "platform/media/MediaLibrary.h"

#include <array>
#include <memory>

#include "platform/media/MediaFunctions.h"
#include "platform/os/Library.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace vordane::platform {

namespace {

struct SState {
    // Empty: the built-in names.
    std::vector<std::string> names;
    // With functions, this holds the last attempt's result, a failure included, so a machine
    // without the libraries is probed only once per name list.
    bool tried = false;
    const MediaFunctions* functions = nullptr;
    // Every table ever filled: a graph keeps using the one it opened with.
    std::vector<std::unique_ptr<MediaFunctions>> tables;
};

SState& State()
{
    static SState state;
    return state;
}

void CloseAll(std::array<void*, MEDIA_LIBRARY_COUNT>& handles)
{
    for (void*& handle : handles) {
        CloseLibrary(handle);
        handle = nullptr;
    }
}

} // namespace

std::vector<std::string> GetMediaLibraryNames()
{
    const std::vector<std::string>& names = State().names;
    if (!names.empty())
        return names;
    // The major version is the libraries' ABI: the one the headers describe is the one to load.
    return {
        "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
        "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
        "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
        "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
        "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    };
}

void SetMediaLibraryNames(const std::vector<std::string>& names)
{
    SState& state = State();
    // A list of any other length is dropped for the built-in names, because OpenMediaLibraries
    // indexes the names by MEDIA_LIBRARY up to MEDIA_LIBRARY_COUNT.
    state.names = names.size() == MEDIA_LIBRARY_COUNT ? names : std::vector<std::string>();
    state.tried = false;
    state.functions = nullptr;
}

const MediaFunctions* OpenMediaLibraries()
{
    SState& state = State();
    if (state.tried)
        return state.functions;
    state.tried = true;
    const std::vector<std::string> names = GetMediaLibraryNames();
    std::array<void*, MEDIA_LIBRARY_COUNT> handles{};
    // Opened in enum order, each after the libraries it needs; the first that fails closes all
    // handles and leaves tried set with functions null.
    for (size_t i = 0; i < handles.size(); ++i) {
        handles[i] = OpenSystemLibrary(names[i]);
        if (!handles[i]) {
            CloseAll(handles);
            return nullptr;
        }
    }
    auto functions = std::make_unique<MediaFunctions>();
    bool complete = true;
// Looks up every function of VORDANE_MEDIA_FUNCTIONS by its own name in its library; a single
// missing symbol rejects the whole table.
#define VORDANE_MEDIA_LOOKUP(library, name)                                                                            \
    functions->name = reinterpret_cast<decltype(functions->name)>(FindSystemLibrarySymbol(handles[library], #name));   \
    complete = complete && functions->name != nullptr;
    VORDANE_MEDIA_FUNCTIONS(VORDANE_MEDIA_LOOKUP)
#undef VORDANE_MEDIA_LOOKUP
    if (!complete) {
        CloseAll(handles);
        return nullptr;
    }
    // The libraries' own diagnostics would go to stderr; a game reports nothing of a video.
    functions->av_log_set_level(AV_LOG_QUIET);
    // The handles are not closed here, so the libraries stay loaded; the table moves into tables,
    // which owns it from now on.
    state.functions = functions.get();
    state.tables.push_back(std::move(functions));
    return state.functions;
}

} // namespace vordane::platform
