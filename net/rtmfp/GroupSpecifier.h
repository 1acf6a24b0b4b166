#pragma once
// Group specifiers: "G:" and the hexadecimal form of an option list. The
// options before the empty marker name the group (their text's SHA-256 is
// the group ID); what follows (addresses, bootstrap peers, passwords) may
// differ between members.
#include "net/rtmfp/base/ByteBuffer.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace coreplayer::rtmfp {

struct MulticastAddressSpec {
    Bytes address;   // 4 or 16 bytes
    uint16_t port = 0;
    Bytes source;    // empty, or of the address's family
    bool operator==(const MulticastAddressSpec& o) const {
        return address == o.address && port == o.port && source == o.source;
    }
};

struct ParsedSpecifier {
    size_t prefixLength = 0; // characters of the text that name the group
    bool routing = false, multicast = false, objectReplication = false, posting = false;
    bool serverChannel = false, peerToPeerDisabled = false, memberUpdates = false;
    Bytes publishSalt, publishHash, postingSalt, postingHash;
    bool hasPublishHash = false, hasPostingHash = false;
    Bytes publishPassword, postingPassword;
    bool hasPublishPassword = false, hasPostingPassword = false;
    std::vector<MulticastAddressSpec> multicastAddresses;
    std::set<Bytes> bootstrapPeers;
    std::set<Bytes> streamNames;
};

// 0 not a specifier, 2 with peer-to-peer disabled, else 1.
int specifierKind(const std::string& text);
bool parseSpecifier(const std::string& text, ParsedSpecifier& out);
// The feature's flag clear: false; no hash: true; else SHA-256(salt and
// password) must equal the hash.
bool checkAuthorization(bool feature, const Bytes& salt, bool hasHash, const Bytes& hash, bool hasPassword,
                        const Bytes& password);
// SHA-256 of the prefix text, as 32 bytes.
Bytes groupIdOf(const std::string& text, const ParsedSpecifier& parsed);

} // namespace coreplayer::rtmfp
