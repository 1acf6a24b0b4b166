/*
 * Turns a group's specifier text into the settings and identity that GroupManager::join works
 * from. The hexadecimal part is decoded to bytes first, then walked once as length-prefixed
 * options, with the first empty option splitting what defines the group from what a member adds
 * for itself. parseSpecifier must succeed first, because groupIdOf relies on the prefix length it
 * records and checkAuthorization on the salts, hashes and passwords it collects.
 */
#include "net/rtmfp/GroupSpecifier.h"

#include "net/rtmfp/crypto/Primitives.h"

namespace coreplayer::rtmfp {

namespace {

bool decodeHex(const std::string& text, size_t from, Bytes& out) {
    if ((text.size() - from) % 2)
        return false;
    out.clear();
    out.reserve((text.size() - from) / 2);
    for (size_t i = from; i < text.size(); i += 2) {
        int h = hexDigit(text[i]), l = hexDigit(text[i + 1]);
        if (h < 0 || l < 0)
            return false;
        out.push_back(uint8_t(h << 4 | l));
    }
    return true;
}

bool decodeMulticast(const uint8_t* v, uint32_t n, MulticastAddressSpec& out) {
    // The length alone tells the layout: with n = 10, bytes 0-3 are the address, 4-5 the port
    // (high byte first) and 6-9 the source.
    size_t family = n == 6 || n == 10 ? 4 : n == 18 || n == 34 ? 16 : 0;
    if (!family)
        return false;
    out.address.assign(v, v + family);
    out.port = uint16_t(v[family] << 8 | v[family + 1]);
    if (n > family + 2)
        out.source.assign(v + family + 2, v + n);
    // A port below 1024 makes parseSpecifier refuse the whole text, not just this address.
    return out.port >= 1024;
}

} // namespace

// On false, out may be partly filled. A bare "G:" parses, with no options and a prefix of 2
// characters.
bool parseSpecifier(const std::string& text, ParsedSpecifier& out) {
    out = ParsedSpecifier();
    Bytes bytes;
    if (text.size() < 2 || text[0] != 'G' || text[1] != ':' || !decodeHex(text, 2, bytes))
        return false;
    bool beforeMarker = true;
    // Holds when no marker follows: the whole text then names the group.
    out.prefixLength = 2 + 2 * bytes.size();
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        const uint8_t* at = p;
        uint64_t length = 0;
        int k = decodeLengthField(p, &length, end);
        if (!k)
            return false;
        if (length == 0) {
            p += k;
            if (beforeMarker) {
                // Two characters a byte, marker left out: in "G:010300" the marker is at byte 2,
                // so the prefix is the 6 characters "G:0103". Later empty options are skipped.
                out.prefixLength = 2 + 2 * size_t(at - bytes.data());
                beforeMarker = false;
            }
            continue;
        }
        const uint8_t* optionEnd = p + k + length;
        uint64_t type = 0;
        int t = decodeVlu64(p + k, &type, optionEnd);
        if (!t)
            return false;
        const uint8_t* v = p + k + t;
        uint32_t n = uint32_t(optionEnd - v);
        p = optionEnd;
        if (type == 0x7f) {
            uint64_t value = 0;
            if (!decodeVlu64(v, &value, optionEnd) || value > 1)
                return false;
            continue;
        }
        if (type > 0x21)
            continue;
        // These options count only before the marker, where the group ID covers them; placed after
        // it, they change nothing.
        if (beforeMarker) {
            switch (type) {
            case 0x00: out.routing = true; break;
            case 0x01: out.multicast = true; break;
            case 0x02: out.objectReplication = true; break;
            case 0x03: out.posting = true; break;
            case 0x0c: out.serverChannel = true; break;
            case 0x0d: out.peerToPeerDisabled = true; break;
            case 0x1b: out.memberUpdates = true; break;
            case 0x05:
            case 0x07: {
                // The last 32 bytes are the hash and the rest is the salt, so n = 40 gives 8 bytes
                // of salt and n = 32 an empty one.
                if (n < 32)
                    return false;
                Bytes& salt = type == 0x05 ? out.publishSalt : out.postingSalt;
                Bytes& hash = type == 0x05 ? out.publishHash : out.postingHash;
                salt.assign(v, v + n - 32);
                hash.assign(v + n - 32, v + n);
                (type == 0x05 ? out.hasPublishHash : out.hasPostingHash) = true;
                break;
            }
            case 0x21: out.streamNames.insert(Bytes(v, v + n)); break;
            default: break;
            }
        }
        // Taken on either side of the marker; a repeated password replaces the earlier one.
        switch (type) {
        case 0x0a: {
            MulticastAddressSpec a;
            if (!decodeMulticast(v, n, a))
                return false;
            out.multicastAddresses.push_back(a);
            break;
        }
        case 0x0b: out.bootstrapPeers.insert(Bytes(v, v + n)); break;
        case 0x15:
            out.publishPassword.assign(v, v + n);
            out.hasPublishPassword = true;
            break;
        case 0x17:
            out.postingPassword.assign(v, v + n);
            out.hasPostingPassword = true;
            break;
        default: break;
        }
    }
    return true;
}

int specifierKind(const std::string& text) {
    ParsedSpecifier p;
    if (!parseSpecifier(text, p))
        return 0;
    return p.peerToPeerDisabled ? 2 : 1;
}

bool checkAuthorization(bool feature, const Bytes& salt, bool hasHash, const Bytes& hash, bool hasPassword,
                        const Bytes& password) {
    if (!feature)
        return false;
    if (!hasHash)
        return true;
    if (!hasPassword)
        return false;
    Bytes data = salt;
    data.insert(data.end(), password.begin(), password.end());
    uint8_t digest[32];
    // The size is compared before std::equal, which would otherwise read past digest for a longer
    // hash.
    return sha256OneShot(data.data(), data.size(), digest) && hash.size() == 32 &&
           std::equal(hash.begin(), hash.end(), digest);
}

Bytes groupIdOf(const std::string& text, const ParsedSpecifier& parsed) {
    uint8_t digest[32];
    // Hashes the characters as written, not the decoded bytes, so the same bytes spelled
    // differently give another group. An empty result means hashing failed, and join then returns
    // 0.
    size_t n = parsed.prefixLength < text.size() ? parsed.prefixLength : text.size();
    if (!sha256OneShot(text.data(), n, digest))
        return Bytes();
    return Bytes(digest, digest + 32);
}

} // namespace coreplayer::rtmfp
