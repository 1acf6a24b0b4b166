// The page codec of the database files: every page of a database made with
// a key is encrypted with AES-128 in counter mode under a fresh random
// counter block, with a check value of its plain content, in the last 32
// bytes of the page (the reserved bytes of the file format). It runs as a
// file-system layer under the engine, so the main file and the rollback
// journal never hold a page in the clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace coreplayer {

// The layer's name, registered on first use.
const char* sqlCodecVfsName();
// The key the layer uses for a database file and its journal; an empty
// key forgets it (whoever holds it).
void sqlCodecSetKey(const std::string& path, const uint8_t* key, size_t length);
// A connection's hold on a file's key: false when the file is held by
// another connection under a different key (the key is then wrong). The
// key stays until its last holder releases it.
bool sqlCodecHoldKey(const std::string& path, const uint8_t* key, size_t length);
void sqlCodecReleaseKey(const std::string& path);
// Re-keying a file in place: from here on its pages are written under the
// new key and the journal's page copies under the old one, and pages of
// either key are read. `RekeyBack` turns the two round (for the rollback
// of a failed re-key: pages written again under the old key); `EndRekey`
// keeps the key pages are written under.
bool sqlCodecBeginRekey(const std::string& path, const uint8_t* key, size_t length);
void sqlCodecRekeyBack(const std::string& path);
void sqlCodecEndRekey(const std::string& path);
// Whether an existing file is in the encrypted format (32 or more
// reserved bytes per page, a usable size that is a multiple of 16).
bool sqlCodecFileIsEncrypted(const std::string& path);

// One page: encrypt in place into `out` (page number 0 for a journal copy,
// which keeps no plain header bytes), or decrypt in place; a page that
// fails its check reads as zeros.
void sqlCodecEncryptPage(const uint8_t key[16], const uint8_t* page, uint8_t* out, uint32_t pageSize,
                         uint32_t usable, uint32_t pageNumber, const uint8_t counter[16]);
bool sqlCodecDecryptPage(const uint8_t key[16], uint8_t* page, uint32_t pageSize, uint32_t usable,
                         uint32_t pageNumber);

} // namespace coreplayer
