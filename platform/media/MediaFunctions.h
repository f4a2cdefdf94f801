/*
 * Declares MediaFunctions, a struct with one function pointer per FFmpeg function in the
 * VORDANE_MEDIA_FUNCTIONS list, each typed from FFmpeg's own prototype and null until filled. The
 * list is an X-macro: each entry pairs a library tag with a function name, and any code that
 * expands it with its own X sees the same entries in the same order. Media code calls through the
 * table, as av->av_read_frame(...); macros such as AVERROR and inline helpers from the headers
 * such as av_inv_q compile into the caller and are used directly.
 */
#pragma once

// FFmpeg's functions that the media layer calls, as a table of pointers filled at run time (see
// MediaLibrary.h). Only platform/media includes this header: FFmpeg's headers give the types, the
// program never links the libraries.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace vordane::platform {

// Every function of the table with the library that exports it (MEDIA_LIBRARY_*). A function
// the layer starts to call is added here, or the build fails at the call.
#define VORDANE_MEDIA_FUNCTIONS(X)                                                                                     \
    X(MEDIA_LIBRARY_AVUTIL, av_log_set_level)                                                                          \
    X(MEDIA_LIBRARY_AVUTIL, av_dict_set)                                                                               \
    X(MEDIA_LIBRARY_AVUTIL, av_dict_free)                                                                              \
    X(MEDIA_LIBRARY_AVUTIL, av_frame_alloc)                                                                            \
    X(MEDIA_LIBRARY_AVUTIL, av_frame_free)                                                                             \
    X(MEDIA_LIBRARY_AVUTIL, av_channel_layout_uninit)                                                                  \
    X(MEDIA_LIBRARY_AVUTIL, av_channel_layout_compare)                                                                 \
    X(MEDIA_LIBRARY_AVUTIL, av_channel_layout_default)                                                                 \
    X(MEDIA_LIBRARY_AVUTIL, av_channel_layout_copy)                                                                    \
    X(MEDIA_LIBRARY_AVUTIL, av_reduce)                                                                                 \
    X(MEDIA_LIBRARY_SWRESAMPLE, swr_alloc_set_opts2)                                                                   \
    X(MEDIA_LIBRARY_SWRESAMPLE, swr_init)                                                                              \
    X(MEDIA_LIBRARY_SWRESAMPLE, swr_free)                                                                              \
    X(MEDIA_LIBRARY_SWRESAMPLE, swr_get_out_samples)                                                                   \
    X(MEDIA_LIBRARY_SWRESAMPLE, swr_convert)                                                                           \
    X(MEDIA_LIBRARY_SWSCALE, sws_getCachedContext)                                                                     \
    X(MEDIA_LIBRARY_SWSCALE, sws_freeContext)                                                                          \
    X(MEDIA_LIBRARY_SWSCALE, sws_getColorspaceDetails)                                                                 \
    X(MEDIA_LIBRARY_SWSCALE, sws_setColorspaceDetails)                                                                 \
    X(MEDIA_LIBRARY_SWSCALE, sws_getCoefficients)                                                                      \
    X(MEDIA_LIBRARY_SWSCALE, sws_scale)                                                                                \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_find_decoder)                                                                     \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_alloc_context3)                                                                   \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_parameters_to_context)                                                            \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_open2)                                                                            \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_free_context)                                                                     \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_send_packet)                                                                      \
    X(MEDIA_LIBRARY_AVCODEC, avcodec_receive_frame)                                                                    \
    X(MEDIA_LIBRARY_AVCODEC, av_packet_alloc)                                                                          \
    X(MEDIA_LIBRARY_AVCODEC, av_packet_free)                                                                           \
    X(MEDIA_LIBRARY_AVCODEC, av_packet_unref)                                                                          \
    X(MEDIA_LIBRARY_AVCODEC, av_packet_move_ref)                                                                       \
    X(MEDIA_LIBRARY_AVFORMAT, avformat_open_input)                                                                     \
    X(MEDIA_LIBRARY_AVFORMAT, avformat_find_stream_info)                                                               \
    X(MEDIA_LIBRARY_AVFORMAT, avformat_close_input)                                                                    \
    X(MEDIA_LIBRARY_AVFORMAT, av_find_best_stream)                                                                     \
    X(MEDIA_LIBRARY_AVFORMAT, av_read_frame)                                                                           \
    X(MEDIA_LIBRARY_AVFORMAT, av_guess_frame_rate)                                                                     \
    X(MEDIA_LIBRARY_AVFORMAT, av_guess_sample_aspect_ratio)

// A default-constructed table has every pointer null; a function can be called only after
// something stores its address.
struct MediaFunctions {
// decltype(&::name) takes the pointer type from FFmpeg's global declaration, so the member type
// always matches the header's prototype and a call with wrong arguments fails to compile. The
// library argument is not used by this expansion.
#define VORDANE_MEDIA_POINTER(library, name) decltype(&::name) name = nullptr;
    // Expands to one member per listed function, in list order, each named exactly like the
    // function it points to, so av->avcodec_open2(...) reads like the direct call but goes through
    // the pointer.
    VORDANE_MEDIA_FUNCTIONS(VORDANE_MEDIA_POINTER)
#undef VORDANE_MEDIA_POINTER
};

} // namespace vordane::platform
