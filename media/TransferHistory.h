// How fast a stream's bytes arrive or play: a ring of the last 512
// timestamped byte counts, with marks that cut intervals out of the
// maximum rate (a server's "not counting" span between marks 31 and 32).
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

    // The earliest and latest times addPlayed was given (0 before any).
    uint32_t firstPlayed() const { return count_ ? firstPlayed_ : 0; }
    uint32_t lastPlayed() const { return lastPlayed_; }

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
    uint32_t firstPlayed_ = UINT32_MAX, lastPlayed_ = 0;
    std::array<Entry, kSize> entries_{};
};

// What a stream's report line at its close is made of: the played and
// rendered histories (packets by their times, and by the player clock), the
// rendering rate's samples, and where the stream came from.
struct StreamReport {
    bool engine = false;
    const TransferHistory* playedVideo = nullptr;
    const TransferHistory* playedAudio = nullptr;
    const TransferHistory* renderedVideo = nullptr;
    double fpsSum = 0;
    uint32_t fpsSamples = 0;
    double droppedFrames = 0;
    int videoCodec = 0;
    bool hardware = false;
    // The file's URL, else the connection's; without a connection none.
    bool hasUrl = false;
    std::string url;
};

// Packets a second over the history's span, to two decimals (0 over a span
// of a second or less).
double reportFrameRate(const TransferHistory& h);
// The line (with its CRLF); empty when no rendering rate was sampled.
std::string streamReportLine(const StreamReport& r);

} // namespace qelmedia
