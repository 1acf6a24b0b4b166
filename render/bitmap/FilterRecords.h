#pragma once
// The filter list of a placement record in a movie: a count byte, then for
// each filter its id byte and the kind's fixed record (little-endian).
#include <cstddef>
#include <cstdint>

#include "render/bitmap/BitmapFilter.h"

namespace coreplayer {

struct FilterRecordResult {
    size_t consumed = 0;   // bytes read, the whole list when it is well formed
    bool truncated = false; // values past the end read as 0
    bool unknownKind = false; // an id without a record, skipped (its byte alone)
};

// Reads the list at data into out (replacing it). Every filter that could
// be read is kept, so a list cut short still gives its complete filters,
// the one cut short with its missing values 0 and, for the rest of the
// count, drop shadows of all values 0 (ids past the end read as 0).
FilterRecordResult readFilterRecords(const uint8_t* data, size_t size, FilterList& out);

} // namespace coreplayer
