// AES-128, the encryption direction (FIPS-197), for the database page codec
// and the encrypted local store.
#pragma once

#include <cstdint>

namespace coreplayer {

class Aes128 {
public:
    explicit Aes128(const uint8_t key[16]);
    ~Aes128();
    void encryptBlock(const uint8_t in[16], uint8_t out[16]) const;

private:
    uint8_t roundKeys_[176];
};

} // namespace coreplayer
