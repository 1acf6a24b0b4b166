// The one-byte markers that begin every AMF3 value.
#pragma once

#include <cstdint>

namespace skarvel::amf3 {

enum Marker : uint8_t {
    kUndefined = 0,
    kNull = 1,
    kFalse = 2,
    kTrue = 3,
    kInteger = 4,
    kDouble = 5,
    kString = 6,
    kXMLDocument = 7,
    kDate = 8,
    kArray = 9,
    kObject = 10,
    kXML = 11,
    kByteArray = 12,
    kVectorInt = 13,
    kVectorUint = 14,
    kVectorDouble = 15,
    kVectorObject = 16,
    kDictionary = 17,
    // Reserved: only references are read.
    kReserved18 = 18,
    kReserved19 = 19,
};

} // namespace skarvel::amf3
