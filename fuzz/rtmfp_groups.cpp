// Hostile group specifiers, group address texts and peer lists: the
// parsers must answer or refuse without reading past their input.
#include "net/rtmfp/GroupSpecifier.h"
#include "net/rtmfp/Groups.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace coreplayer::rtmfp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    // The bytes as a specifier's option list, and as text.
    std::string spec = "G:";
    for (size_t i = 0; i < size; ++i) {
        spec += digits[data[i] >> 4];
        spec += digits[data[i] & 15];
    }
    ParsedSpecifier p;
    if (parseSpecifier(spec, p)) {
        if (p.prefixLength > spec.size() || p.prefixLength < 2)
            std::abort();
        for (const auto& a : p.multicastAddresses)
            if ((a.address.size() != 4 && a.address.size() != 16) || a.port < 1024)
                std::abort();
        if (groupIdOf(spec, p).size() != 32)
            std::abort();
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    parseSpecifier(text, p);
    specifierKind(text);
    RingNumber n;
    if (GroupManager::parseAddress(text, n) && GroupManager::addressText(n).size() != 64)
        std::abort();
    PeerList list;
    decodePeerList(data, size, list);
    if (list.own.size() > 8)
        std::abort();
    for (const auto& e : list.entries)
        if (e.addresses.size() > 8 || e.peerId.size() > size)
            std::abort();
    return 0;
}
