/*
 * Keeps small secrets, each found by a label and an account, in one encrypted file that is read
 * and rewritten as a whole. A file is the magic, a 16-byte nonce, the encrypted items and a
 * 16-byte tag. Each public operation loads the items into memory, and those that change them pass
 * the new list to save. Load and save both derive a cipher key and a check key from one master
 * key, which comes from the environment or from a key file made at first use. No lock is taken
 * between a load and the save that follows.
 */
#include "api/media/AppKeychain.h"

#include "api/media/AppAes.h"
#include "platform/base/Entropy.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace coreplayer {

namespace {

const char kMagic[8] = {'Q', 'E', 'L', 'K', 'C', 'H', '0', '1'};

// The writes go through a volatile pointer so that the compiler can't drop them as stores to
// memory nobody reads again.
void wipe(void* p, size_t n) {
    volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; i++) b[i] = 0;
}

// Keys for the cipher and for the check, both made from the master key.
void subKey(const Aes128& master, uint8_t which, uint8_t out[16]) {
    // The number in the first byte is all that sets the two keys apart: 1 for the cipher, 2 for
    // the check. Changing either makes existing files fail their check or decrypt to garbage.
    uint8_t in[16] = {};
    in[0] = which;
    master.encryptBlock(in, out);
}

// XORs the data with a key stream, so the same call encrypts and decrypts. A last block shorter
// than 16 bytes uses only the start of its stream block.
void ctr(const Aes128& aes, const uint8_t nonce[16], uint8_t* data, size_t n) {
    uint8_t counter[16], block[16];
    std::memcpy(counter, nonce, 16);
    for (size_t k = 0; k < n; k += 16) {
        aes.encryptBlock(counter, block);
        for (size_t i = 0; i < 16 && k + i < n; i++) data[k + i] ^= block[i];
        // Adds one to the counter as a big-endian number, going left only while a byte wraps to 0:
        // an ending of 00 ff becomes 01 00.
        for (int i = 15; i >= 0 && ++counter[i] == 0; i--) {
        }
    }
}

// CBC-MAC over the length, the nonce and the cipher text (zero-padded).
void mac(const Aes128& aes, const uint8_t nonce[16], const uint8_t* data, size_t n, uint8_t out[16]) {
    uint8_t x[16] = {};
    uint64_t len = n;
    // The length goes in first because the zero padding alone would give 3 bytes and the same 3
    // bytes plus a zero one tag.
    for (int i = 0; i < 8; i++) x[i] = uint8_t(len >> (8 * i));
    aes.encryptBlock(x, x);
    auto absorb = [&](const uint8_t* b, size_t count) {
        for (size_t k = 0; k < count; k += 16) {
            for (size_t i = 0; i < 16; i++) x[i] ^= k + i < count ? b[k + i] : 0;
            aes.encryptBlock(x, x);
        }
    };
    absorb(nonce, 16);
    absorb(data, n);
    std::memcpy(out, x, 16);
}

// A field is its length in 4 bytes, lowest first, then its bytes: length 300 is written 2c 01 00
// 00.
void putString(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), p, p + n);
}

// Needs `at` to be no larger than the input, or the subtraction would wrap; both checks keep it so
// for the next call.
bool getString(const std::vector<uint8_t>& in, size_t& at, std::vector<uint8_t>& out) {
    if (in.size() - at < 4) return false;
    size_t n = 0;
    for (int i = 0; i < 4; i++) n |= size_t(in[at + size_t(i)]) << (8 * i);
    at += 4;
    if (in.size() - at < n) return false;
    out.assign(in.begin() + long(at), in.begin() + long(at + n));
    at += n;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

KeychainFile::KeychainFile(std::string path, std::string keyFile) : path_(std::move(path)), keyFile_(std::move(keyFile)) {}

bool KeychainFile::masterKey(uint8_t key[16]) {
    if (const char* setting = std::getenv("QEL_KEYCHAIN_KEY"); setting && *setting) {
        // A setting that is not exactly 32 hex digits fails here and doesn't fall back to the key
        // file. The digits "1f" give 1 * 16 + 15 = 31.
        if (std::strlen(setting) != 32) return false;
        for (int i = 0; i < 16; i++) {
            int hi = hexDigit(setting[2 * i]), lo = hexDigit(setting[2 * i + 1]);
            if (hi < 0 || lo < 0) return false;
            key[i] = uint8_t(hi * 16 + lo);
        }
        return true;
    }
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t n = ::read(fd, key, 16);
        ::close(fd);
        return n == 16;
    }
    // First use: a random key, readable by its owner only (from the
    // kernel: the store works without SQLite, which is opened at first use).
    if (!collectEntropyBytes(key, 16)) return false;
    // O_EXCL makes this fail if the key file exists after all, say because it couldn't be opened
    // for reading; replacing it would lose the key of the stored items.
    fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, key, 16) == 16;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool KeychainFile::load(std::vector<Item>& items) {
    items.clear();
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return errno == ENOENT; // no file yet: no items
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + n);
    bool readError = std::ferror(f);
    std::fclose(f);
    // A store without items is exactly these 40 bytes, so anything shorter can't be complete.
    if (readError || bytes.size() < 8 + 16 + 16 || std::memcmp(bytes.data(), kMagic, 8) != 0) return false;
    uint8_t master[16], encKey[16], macKey[16];
    if (!masterKey(master)) return false;
    Aes128 m(master);
    subKey(m, 1, encKey);
    subKey(m, 2, macKey);
    wipe(master, 16);
    Aes128 enc(encKey), check(macKey);
    wipe(encKey, 16);
    wipe(macKey, 16);
    const uint8_t* nonce = bytes.data() + 8;
    size_t bodyLength = bytes.size() - 8 - 16 - 16;
    std::vector<uint8_t> body(bytes.begin() + 24, bytes.begin() + long(24 + bodyLength));
    uint8_t tag[16];
    mac(check, nonce, body.data(), body.size(), tag);
    // The tag covers the encrypted bytes, so it is compared before decryption; a wrong master key
    // also ends here.
    if (std::memcmp(tag, bytes.data() + 24 + bodyLength, 16) != 0) return false;
    ctr(enc, nonce, body.data(), body.size());
    size_t at = 0;
    bool ok = true;
    // Items have no count in front: they run to the end of the body, and a field cut short fails
    // the load.
    while (at < body.size()) {
        std::vector<uint8_t> label, account, data;
        if (!getString(body, at, label) || !getString(body, at, account) || !getString(body, at, data)) {
            ok = false;
            break;
        }
        items.push_back({std::string(label.begin(), label.end()), std::string(account.begin(), account.end()),
                         std::move(data)});
    }
    wipe(body.data(), body.size());
    return ok;
}

bool KeychainFile::save(const std::vector<Item>& items) {
    std::vector<uint8_t> body;
    for (const Item& it : items) {
        putString(body, reinterpret_cast<const uint8_t*>(it.label.data()), it.label.size());
        putString(body, reinterpret_cast<const uint8_t*>(it.account.data()), it.account.size());
        putString(body, it.data.data(), it.data.size());
    }
    uint8_t master[16], encKey[16], macKey[16], nonce[16], tag[16];
    if (!masterKey(master)) return false;
    Aes128 m(master);
    subKey(m, 1, encKey);
    subKey(m, 2, macKey);
    wipe(master, 16);
    Aes128 enc(encKey), check(macKey);
    wipe(encKey, 16);
    wipe(macKey, 16);
    // The cipher key stays the same from save to save, so a new nonce is needed each time to avoid
    // repeating the key stream.
    if (!collectEntropyBytes(nonce, 16)) return false;
    // Encrypt first, then compute the tag over the result, as load checks it in that order.
    ctr(enc, nonce, body.data(), body.size());
    mac(check, nonce, body.data(), body.size(), tag);
    // The whole file is replaced at once: a failed write leaves the old one.
    std::string part = path_ + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, kMagic, 8) == 8 && ::write(fd, nonce, 16) == 16 &&
              (body.empty() || ::write(fd, body.data(), body.size()) == ssize_t(body.size())) &&
              ::write(fd, tag, 16) == 16;
    // The data is flushed before the rename, so that the final name doesn't point to contents not
    // yet on disk. `ok` stands last so that sync and close run even after a failed write.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(part.c_str(), path_.c_str()) == 0;
    if (!ok) ::unlink(part.c_str());
    return ok;
}

// Answers 0 when stored, 1 when the store can't be read or written. An existing item keeps its
// place and gets the new data.
int KeychainFile::set(const std::string& label, const std::string& account, const std::vector<uint8_t>& data) {
    std::vector<Item> items;
    if (!load(items)) return 1;
    bool found = false;
    for (Item& it : items)
        if (it.label == label && it.account == account) {
            it.data = data;
            found = true;
        }
    if (!found) items.push_back({label, account, data});
    int r = save(items) ? 0 : 1;
    for (Item& it : items) wipe(it.data.data(), it.data.size());
    return r;
}

// A missing item is no error: the result is 0 with `found` false, and `data` is left as it was.
int KeychainFile::get(const std::string& label, const std::string& account, std::vector<uint8_t>& data, bool& found) {
    found = false;
    std::vector<Item> items;
    if (!load(items)) return 1;
    // Runs on after a match, so that the decrypted data of every item is wiped.
    for (Item& it : items) {
        if (it.label == label && it.account == account) {
            data = it.data;
            found = true;
        }
        wipe(it.data.data(), it.data.size());
    }
    return 0;
}

int KeychainFile::remove(const std::string& label, const std::string& account) {
    std::vector<Item> items;
    if (!load(items)) return 1;
    size_t before = items.size();
    std::erase_if(items, [&](const Item& it) { return it.label == label && it.account == account; });
    // Nothing matched, so the file isn't rewritten, and removing an absent item counts as success.
    if (items.size() == before) return 0;
    return save(items) ? 0 : 1;
}

int KeychainFile::reset(const std::string& label) {
    std::vector<Item> items;
    // A store that cannot be read is cleared all the same.
    if (!load(items)) return save({}) ? 0 : 0;
    // Only the label is compared, so its items go for all accounts.
    std::erase_if(items, [&](const Item& it) { return it.label == label; });
    save(items);
    return 0;
}

} // namespace coreplayer
