// RTMFP packet protection and Diffie-Hellman (the goals: protecting and
// unprotecting 1200-byte packets at least half as fast as `openssl speed`
// gives for AES-128-CBC without hardware AES, and a 1024-bit modular
// exponentiation within 3 times Python's pow).
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

struct Keys {
    CryptoAdapter a{CryptoAdapter::kClient};
    CryptoAdapter b{CryptoAdapter::kClient};
    SessionCrypto* sa = nullptr;
    SessionCrypto* sb = nullptr;
    Keys() {
        Bytes ic, rc;
        sa = a.makeInitiatorKeyComponent(b.ownCertificate(), ic);
        sb = b.makeResponderKeyComponent(a.ownCertificate(), ic.data(), ic.size(), rc);
        a.takeResponderKeyComponent(b.ownCertificate(), rc.data(), rc.size(), sa);
    }
    ~Keys() {
        a.releaseSessionCrypto(sa);
        b.releaseSessionCrypto(sb);
    }
};

void protect(benchmark::State& state) {
    static Keys keys;
    std::vector<uint8_t> plain(1200 + CryptoAdapter::kPaddingRoom, 0x42), sealed(1300);
    plain[0] = 0x09;
    for (auto _ : state) {
        size_t n = 0;
        keys.a.encryptPacket(keys.sa, plain.data(), 1200, sealed.data(), &n);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1200);
}
BENCHMARK(protect);

void unprotect(benchmark::State& state) {
    static Keys keys;
    std::vector<uint8_t> plain(1200 + CryptoAdapter::kPaddingRoom, 0x42), sealed(1300), opened(1300);
    plain[0] = 0x09;
    size_t n = 0, m = 0;
    keys.a.encryptPacket(keys.sa, plain.data(), 1200, sealed.data(), &n);
    for (auto _ : state) {
        if (!keys.b.decryptPacket(keys.sb, sealed.data(), n, opened.data(), &m))
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1200);
}
BENCHMARK(unprotect);

// g^x mod p with an exponent of the modulus' size (bits of range(0)).
void expMod(benchmark::State& state) {
    int group = state.range(0) == 1024 ? 2 : state.range(0) == 1536 ? 5 : 14;
    size_t pl = 0;
    const uint8_t* p = DhContext::groupPrime(group, &pl);
    BigInt prime, base, exponent, x;
    prime.readBytes(p, pl);
    std::vector<uint8_t> e(pl);
    for (size_t i = 0; i < pl; ++i)
        e[i] = uint8_t(i * 151 + 7);
    exponent.readBytes(e.data(), e.size());
    std::vector<uint8_t> b(pl - 1, 0x5a);
    base.readBytes(b.data(), b.size());
    for (auto _ : state)
        BigInt::expMod(x, base, exponent, prime);
}
BENCHMARK(expMod)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace
