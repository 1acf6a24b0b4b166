#pragma once
// The video decoders of this library, behind the player's VideoFrameDecoder
// (player/VideoService.h): Sorenson H.263 (2), screen video (3), VP6 (4),
// VP6 with alpha (5) and screen video version 2 (6).
#include "player/VideoService.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

// Pictures of more pixels than this are refused (kTooLarge) whatever their
// sides: 16 megapixels, four times a 2048 x 2048 picture.
constexpr int64_t kMaxVideoPixels = 4096 * 4096;

class BackgroundThreadManager;
struct YuvPlanes;
class YuvToRgbTable;

// Converts a decoded picture into premultiplied ARGB words (as
// convertYuvPicture). A picture of 480 rows or more is split over the caller
// and up to maxWorkers idle workers of the pool (null: the video decoders'
// own pool of the process), which take its rows in small chunks from one
// counter; with no idle worker the caller converts it all.
void convertVideoPicture(const YuvToRgbTable& table, const YuvPlanes& planes, int32_t width, int32_t height,
                         uint32_t* out, int32_t rowWords, BackgroundThreadManager* pool = nullptr,
                         int32_t maxWorkers = 15);

// The ARGB pixels of planes a decoder here kept (a VideoPlaneConverter):
// their terms name the table, whose conversion makes them.
bool convertKeptPlanes(const RenderVideoPlanes& planes, int32_t width, int32_t height, uint32_t* out);

// A decoder for the codec id, or null for codecs without one (7 and others).
std::unique_ptr<VideoFrameDecoder> createVideoFrameDecoder(int32_t codecId);

// The factory the host installs into the player.
VideoDecoderFactory& softwareVideoDecoders();

// The codec id (low nibble) and frame type (high nibble, 1 key, 2 inter,
// 3 disposable, 4 generated key, 5 info) of an FLV video message's first byte.
inline int32_t flvVideoCodec(uint8_t first) { return first & 0x0F; }
inline int32_t flvVideoFrameType(uint8_t first) { return first >> 4; }

// Decodes one FLV video message (its payload from the first byte on): checks
// the frame type, takes VP6's adjustment byte as the crop of the coded size,
// and hands the rest to the decoder in the form decode() expects. Messages of
// frame type 5 (information) and 0 are refused with kBadData; a message for
// another codec than the decoder's is kUnsupported.
VideoDecodeResult decodeFlvVideoMessage(VideoFrameDecoder& decoder, const uint8_t* data, size_t length);
// True when the FLV message starts an independently decodable frame.
bool flvVideoMessageIsKey(const uint8_t* data, size_t length);

} // namespace coreplayer
