#pragma once
// Internationalised host names: a UTF-16 host converted label by label to
// its ASCII form (host-name preparation, the host-name character rules and
// Punycode behind "xn--"), and back for display. Fixed-size buffers, numeric
// error codes, no allocation on the conversion path.
#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

enum IdnaError : int32_t {
    kIdnaBadArgument = 1,      // missing argument, empty input, small buffer; Punycode buffer full
    kIdnaTooLong = 3,          // a length limit, or Punycode arithmetic overflow
    kIdnaProhibited = 201,     // a prohibited code point (reported)
    kIdnaZeroCodePoint = 202,
    kIdnaBidiEnds = 203,       // right-to-left text not beginning and ending right-to-left
    kIdnaBidiMixed = 204,      // right-to-left and left-to-right characters mixed
    kIdnaNormalisedTooLong = 207,
    kIdnaEmptyAfterMapping = 208,
    kIdnaAboveUnicode = 209,
    kIdnaNotHostCharacter = 300,
    kIdnaHyphenAtEnd = 301,
    kIdnaAcePrefix = 302,
    kIdnaLabelLength = 303,
    kIdnaLoneSurrogate = 400,
};

constexpr int32_t kIdnaMaxDomainInput = 1024;
constexpr int32_t kIdnaMaxDomainOutput = 1024;
constexpr int32_t kIdnaMinOutputCapacity = 256;
constexpr int32_t kIdnaMaxLabelInput = 128;
constexpr int32_t kIdnaMaxPreparedLabel = 128;

// Converts a host to ASCII. Returns 0 (out holds the domain, *size its
// length), 4 on a conversion error (*errorCode set, *badCodePoint for a
// prohibited code point when given) or 1 for bad arguments (null pointers,
// length not above 0, *size below 256). The buffer is zeroed first.
int idnaToAscii(const char16_t* text, int32_t length, char* out, int32_t* size, int32_t* errorCode,
                uint32_t* badCodePoint = nullptr);

// Host-name preparation of one label's code points: mapping, compatibility
// normalisation, prohibited code points and the bidirectional rule. Returns 0
// and the prepared code points in out (*outLength of them, capacity
// kIdnaMaxPreparedLabel), or an error code.
int32_t nameprep(const uint32_t* label, size_t length, uint32_t* out, size_t* outLength,
                 uint32_t* badCodePoint = nullptr);

// Punycode of code points into out (capacity bytes, no terminator); returns
// 0 and *written, or kIdnaBadArgument when it does not fit, kIdnaTooLong on
// arithmetic overflow.
int32_t punycodeEncode(const uint32_t* input, size_t length, char* out, size_t capacity,
                       size_t* written);
// The inverse; returns 0 and the code points, or an error code for text that
// is no Punycode.
int32_t punycodeDecode(const char* input, size_t length, uint32_t* out, size_t capacity,
                       size_t* written);

// A UTF-8 host to ASCII for the URL stream; false (error set) when it does
// not convert. An all-ASCII host comes back unchanged.
bool hostToAscii(const std::string& utf8Host, std::string& ascii, int32_t& error);
// A host for display: each "xn--" label that decodes and converts back to
// itself becomes its Unicode text (UTF-8); any other label stays as it is.
std::string hostToUnicode(const std::string& asciiHost);

} // namespace coreplayer

namespace coreplayer {

// Rewrites a "scheme://" URL whose host holds non-ASCII text with the ASCII
// host (user information and port kept). False, with the URL unchanged, when
// the host does not convert; true when nothing needed converting.
bool urlHostToAscii(std::string& url);

} // namespace coreplayer
