// The item store behind EncryptedLocalStore: the device keeps such items
// in its Keychain; here they live in one encrypted file per application,
// whose bytes never hold an item's name or data in the clear. The file is
// AES-128 in counter mode under a fresh random counter for every write,
// with a CBC-MAC check value of the cipher text, so a damaged or altered
// file is refused rather than misread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class KeychainFile {
public:
    // path: the store's file; keyFile: where the store's master key is kept
    // (made with random bytes and owner-only access on first use) unless the
    // QEL_KEYCHAIN_KEY setting (32 hexadecimal digits) gives it.
    KeychainFile(std::string path, std::string keyFile);

    // Result codes of the store: 0 success, 1 storage access error.
    int set(const std::string& label, const std::string& account, const std::vector<uint8_t>& data);
    // found is false (and the result 0) for a missing item.
    int get(const std::string& label, const std::string& account, std::vector<uint8_t>& data, bool& found);
    int remove(const std::string& label, const std::string& account);
    int reset(const std::string& label);

private:
    struct Item {
        std::string label, account;
        std::vector<uint8_t> data;
    };
    bool masterKey(uint8_t key[16]);
    // false for a file that is damaged or was made under another key.
    bool load(std::vector<Item>& items);
    bool save(const std::vector<Item>& items);

    std::string path_;
    std::string keyFile_;
};

} // namespace coreplayer
