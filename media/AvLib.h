// The system's libavformat, libavcodec, libswresample, libswscale and
// libavutil, opened at first use: linking them made the dynamic loader map
// and relocate them (and everything they link) at every start of qel, about
// four times the work of the rest of an empty movie's start, though only the
// platform video player and a WAV microphone ever call them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace qelmedia {

#define QEL_AVUTIL_FUNCTIONS(X)                                                                                        \
    X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_uninit) X(av_dict_free) X(av_dict_set)  \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_log_set_level) X(av_mallocz) X(av_rescale)               \
    X(av_rescale_q)
#define QEL_AVCODEC_FUNCTIONS(X)                                                                                       \
    X(av_new_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(avcodec_alloc_context3)                 \
    X(avcodec_find_decoder) X(avcodec_flush_buffers) X(avcodec_free_context) X(avcodec_open2) X(avcodec_receive_frame) \
    X(avcodec_send_packet)
#define QEL_AVFORMAT_FUNCTIONS(X)                                                                                      \
    X(av_read_frame) X(av_seek_frame) X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info)  \
    X(avformat_index_get_entries_count) X(avformat_index_get_entry) X(avformat_open_input)
#define QEL_SWRESAMPLE_FUNCTIONS(X)                                                                                    \
    X(swr_alloc_set_opts2) X(swr_convert) X(swr_free) X(swr_get_out_samples) X(swr_init)
#define QEL_SWSCALE_FUNCTIONS(X)                                                                                       \
    X(sws_freeContext) X(sws_getCoefficients) X(sws_getContext) X(sws_scale) X(sws_setColorspaceDetails)

struct AvLib {
#define QEL_AV_MEMBER(name) decltype(&::name) name = nullptr;
    QEL_AVUTIL_FUNCTIONS(QEL_AV_MEMBER)
    QEL_AVCODEC_FUNCTIONS(QEL_AV_MEMBER)
    QEL_AVFORMAT_FUNCTIONS(QEL_AV_MEMBER)
    QEL_SWRESAMPLE_FUNCTIONS(QEL_AV_MEMBER)
    QEL_SWSCALE_FUNCTIONS(QEL_AV_MEMBER)
#undef QEL_AV_MEMBER
};

// The libraries' functions, or null when one cannot be opened or lacks an
// entry (said once on standard error).
const AvLib* avLibIfPresent();

// The libraries' functions where a caller needs them; missing libraries end
// the program with a message (the build's dependencies install them).
const AvLib& av();

} // namespace qelmedia
