// How fast a stream's bytes arrive or play: a ring of the last 512
// timestamped byte counts, with marks that cut intervals out of the
// maximum rate (a server's "not counting" span between marks 31 and 32).
#pragma once

#include <array>
#include <cstdint>

namespace qelmedia {

class TransferHistory {
public:
    static constexpr int kSize = 512;
    static constexpr int kMarkOpen = 31;
    static constexpr int kMarkClose = 32;

    // The player's tick time (ms) stamps each entry; a time of 0 reads as
    // never written, so a stamp of 0 is taken as 1.
    void addBytes(uint32_t now, uint32_t bytes, int kind);
    void addMark(uint32_t now, int kind);
    // What a stream has played: each packet stamped with its own time, in
    // the first 256 positions only (the low byte of the count), which
    // averageRate reads.
    void addPlayed(uint32_t timestamp, uint32_t bytes, int kind);

    // Bytes a second over the last two seconds (never a window under one).
    double currentRate(uint32_t now) const;
    // Bytes a second over the whole ring, the marked intervals left out.
    double rateExcludingMarks(uint32_t now) const;
    // Bytes a second over the ring's first 256 positions.
    double averageRate() const;

    double byteTotal() const { return byteTotal_; }
    uint32_t count() const { return count_; }
    int lastKind() const { return lastKind_; }

    struct Entry {
        uint32_t time = 0;
        uint32_t bytes = 0;
        uint16_t mark = 0;
    };
    const Entry& at(int position) const { return entries_[size_t(position)]; }

private:
    void put(uint32_t now, uint32_t bytes, int mark);

    uint32_t count_ = 0;
    double byteTotal_ = 0;
    int lastKind_ = 0;
    std::array<Entry, kSize> entries_{};
};

} // namespace qelmedia
