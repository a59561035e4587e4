#pragma once

// FFmpeg's libraries, loaded on first use rather than at exec: they bring about a hundred
// shared libraries of their own (every codec Debian builds in), which would otherwise be
// relocated before the client shows its first window. Include this header instead of
// FFmpeg's: each function the codec layer calls is a macro reading its entry in the table
// below, filled by dlopen/dlsym the first time any of them is read. When a library or a
// function is missing, the reason is logged once, loaded() is false and every entry answers
// as a failed call would (a null pointer, zero, nothing done), so an opening decoder or
// encoder fails instead of crashing.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libpostproc/postprocess.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "support/Expected.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Every FFmpeg function the codec layer calls.
#define ZV_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_channel_layout_copy)                                                                                \
    X(av_channel_layout_default)                                                                             \
    X(av_channel_layout_uninit)                                                                              \
    X(av_d2q)                                                                                                \
    X(av_dict_free)                                                                                          \
    X(av_dict_set)                                                                                           \
    X(av_frame_alloc)                                                                                        \
    X(av_frame_free)                                                                                         \
    X(av_frame_get_buffer)                                                                                   \
    X(av_frame_make_writable)                                                                                \
    X(av_frame_unref)                                                                                        \
    X(av_freep)                                                                                              \
    X(av_image_alloc)                                                                                        \
    X(av_log_set_callback)                                                                                   \
    X(av_mallocz)                                                                                            \
    X(av_new_packet)                                                                                         \
    X(av_opt_set_int)                                                                                        \
    X(av_packet_alloc)                                                                                       \
    X(av_packet_free)                                                                                        \
    X(av_packet_get_side_data)                                                                               \
    X(av_packet_unref)                                                                                       \
    X(avcodec_alloc_context3)                                                                                \
    X(avcodec_find_decoder)                                                                                  \
    X(avcodec_find_encoder)                                                                                  \
    X(avcodec_find_encoder_by_name)                                                                          \
    X(avcodec_free_context)                                                                                  \
    X(avcodec_get_class)                                                                                     \
    X(avcodec_get_name)                                                                                      \
    X(avcodec_open2)                                                                                         \
    X(avcodec_receive_frame)                                                                                 \
    X(avcodec_receive_packet)                                                                                \
    X(avcodec_send_frame)                                                                                    \
    X(avcodec_send_packet)                                                                                   \
    X(pp_free_context)                                                                                       \
    X(pp_free_mode)                                                                                          \
    X(pp_get_context)                                                                                        \
    X(pp_get_mode_by_name_and_quality)                                                                       \
    X(pp_postprocess)                                                                                        \
    X(swr_alloc_set_opts2)                                                                                   \
    X(swr_convert)                                                                                           \
    X(swr_free)                                                                                              \
    X(swr_get_out_samples)                                                                                   \
    X(swr_init)                                                                                              \
    X(sws_freeContext)                                                                                       \
    X(sws_getCachedContext)                                                                                  \
    X(sws_getContext)                                                                                        \
    X(sws_scale)

namespace codec::ffmpeg {

struct Functions
{
#define ZV_FFMPEG_ENTRY(name) decltype(&::name) name;
    ZV_FFMPEG_FUNCTIONS(ZV_FFMPEG_ENTRY)
#undef ZV_FFMPEG_ENTRY
};

// The table, loaded by the first caller (any thread; the others wait for it).
const Functions &functions();
// Whether every library and function was found.
bool loaded();
// Why they were not ("" when loaded).
QString loadError();

// Loads the libraries of `sonames` (FFmpeg's of the headers' majors when empty) and finds
// every function in them, or says what is missing.
support::Expected<Functions> load(const QList<QByteArray> &sonames);
// A table whose every entry fails as its function would: null, zero or nothing done.
Functions unavailable();
// The libraries the first use loads instead of FFmpeg's (tests); only before that use.
void useLibraries(const QList<QByteArray> &sonames);

// Makes the packet and the frame a decoder reuses, where still null, loading FFmpeg first
// when it is not yet: on the decoding thread, at the decoder's first open.
support::Expected<void> makeDecodingBuffers(AVPacket **packet, AVFrame **frame);

} // namespace codec::ffmpeg

// The loader itself names FFmpeg's own declarations.
#ifndef ZV_FFMPEG_LOADER
#define av_channel_layout_copy (::codec::ffmpeg::functions().av_channel_layout_copy)
#define av_channel_layout_default (::codec::ffmpeg::functions().av_channel_layout_default)
#define av_channel_layout_uninit (::codec::ffmpeg::functions().av_channel_layout_uninit)
#define av_d2q (::codec::ffmpeg::functions().av_d2q)
#define av_dict_free (::codec::ffmpeg::functions().av_dict_free)
#define av_dict_set (::codec::ffmpeg::functions().av_dict_set)
#define av_frame_alloc (::codec::ffmpeg::functions().av_frame_alloc)
#define av_frame_free (::codec::ffmpeg::functions().av_frame_free)
#define av_frame_get_buffer (::codec::ffmpeg::functions().av_frame_get_buffer)
#define av_frame_make_writable (::codec::ffmpeg::functions().av_frame_make_writable)
#define av_frame_unref (::codec::ffmpeg::functions().av_frame_unref)
#define av_freep (::codec::ffmpeg::functions().av_freep)
#define av_image_alloc (::codec::ffmpeg::functions().av_image_alloc)
#define av_log_set_callback (::codec::ffmpeg::functions().av_log_set_callback)
#define av_mallocz (::codec::ffmpeg::functions().av_mallocz)
#define av_new_packet (::codec::ffmpeg::functions().av_new_packet)
#define av_opt_set_int (::codec::ffmpeg::functions().av_opt_set_int)
#define av_packet_alloc (::codec::ffmpeg::functions().av_packet_alloc)
#define av_packet_free (::codec::ffmpeg::functions().av_packet_free)
#define av_packet_get_side_data (::codec::ffmpeg::functions().av_packet_get_side_data)
#define av_packet_unref (::codec::ffmpeg::functions().av_packet_unref)
#define avcodec_alloc_context3 (::codec::ffmpeg::functions().avcodec_alloc_context3)
#define avcodec_find_decoder (::codec::ffmpeg::functions().avcodec_find_decoder)
#define avcodec_find_encoder (::codec::ffmpeg::functions().avcodec_find_encoder)
#define avcodec_find_encoder_by_name (::codec::ffmpeg::functions().avcodec_find_encoder_by_name)
#define avcodec_free_context (::codec::ffmpeg::functions().avcodec_free_context)
#define avcodec_get_class (::codec::ffmpeg::functions().avcodec_get_class)
#define avcodec_get_name (::codec::ffmpeg::functions().avcodec_get_name)
#define avcodec_open2 (::codec::ffmpeg::functions().avcodec_open2)
#define avcodec_receive_frame (::codec::ffmpeg::functions().avcodec_receive_frame)
#define avcodec_receive_packet (::codec::ffmpeg::functions().avcodec_receive_packet)
#define avcodec_send_frame (::codec::ffmpeg::functions().avcodec_send_frame)
#define avcodec_send_packet (::codec::ffmpeg::functions().avcodec_send_packet)
#define pp_free_context (::codec::ffmpeg::functions().pp_free_context)
#define pp_free_mode (::codec::ffmpeg::functions().pp_free_mode)
#define pp_get_context (::codec::ffmpeg::functions().pp_get_context)
#define pp_get_mode_by_name_and_quality (::codec::ffmpeg::functions().pp_get_mode_by_name_and_quality)
#define pp_postprocess (::codec::ffmpeg::functions().pp_postprocess)
#define swr_alloc_set_opts2 (::codec::ffmpeg::functions().swr_alloc_set_opts2)
#define swr_convert (::codec::ffmpeg::functions().swr_convert)
#define swr_free (::codec::ffmpeg::functions().swr_free)
#define swr_get_out_samples (::codec::ffmpeg::functions().swr_get_out_samples)
#define swr_init (::codec::ffmpeg::functions().swr_init)
#define sws_freeContext (::codec::ffmpeg::functions().sws_freeContext)
#define sws_getCachedContext (::codec::ffmpeg::functions().sws_getCachedContext)
#define sws_getContext (::codec::ffmpeg::functions().sws_getContext)
#define sws_scale (::codec::ffmpeg::functions().sws_scale)
#endif
