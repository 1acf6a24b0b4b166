#pragma once
// The Nellymoser speech codec: each 64-byte block (512 bits) codes 256
// samples as two half blocks of 124 transform coefficients, with 23 band
// energies and an allocation of 198 bits per half block. Handles, a request
// record and numeric results, as the codec's users expect of it.
#include <cstdint>

namespace qelmedia {

enum NellyResult : int32_t {
    kNellyOk = 0,
    kNellyNoMemory = 6000,
    kNellyBadHandle = 6100,
    kNellyNotEncoder = 6110,
    kNellyNotDecoder = 6115,
    kNellyNoSamples = 6125,
    kNellyNoData = 6130,
    kNellyReadBit = 6135,
    kNellyWriteBit = 6140,
    kNellyReadByte = 6145,
    kNellyWriteByte = 6150,
    kNellyNoRequest = 6170,
};

struct NellyHandle;

struct NellyRequest {
    int16_t* samples = nullptr; // 256 samples: out of the decoder, into the encoder
    int32_t produced = 0;
    uint8_t* data = nullptr; // the coded bytes: read by the decoder, written by the encoder
    uint16_t dataSize = 0;
    uint16_t readByte = 0;
    uint8_t readBit = 0;
    uint16_t writeByte = 0;
    uint8_t writeBit = 0;
};

constexpr int kNellyBlockBytes = 64;
constexpr int kNellyBlockSamples = 256;

int32_t nellyCreateEncoder(NellyHandle** out);
int32_t nellyDestroyEncoder(NellyHandle* handle);
// Codes 256 samples into 64 bytes from the write position on (it moves on).
int32_t nellyEncode(NellyHandle* handle, NellyRequest* request);

int32_t nellyCreateDecoder(NellyHandle** out);
int32_t nellyDestroyDecoder(NellyHandle* handle);
int32_t nellyDecode(NellyHandle* handle, NellyRequest* request);

// The bits per coefficient for 124 band energies (both sides of the codec
// agree on it): fills bits and answers the padding left of 198.
int nellyAllocateBits(const float* energies, int* bits);

// Where the sign of a coefficient coded with no bits comes from (a noise
// hash of the tick clock by default); tests fix it.
using NellyNoise = uint32_t (*)();
void setNellyNoise(NellyNoise noise);

} // namespace qelmedia
