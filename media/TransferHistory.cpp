/*
 * Turns timestamped byte counts into rates, and a stream's histories into its closing report line.
 * Two fillings share count_ and entries_: addBytes and addMark write tick times round the whole
 * ring for currentRate and rateExcludingMarks, while addPlayed writes packet times for
 * averageRate. Their layouts and clocks differ, so one history should serve one filling only. The
 * report uses the running count, byte total and played range, so packets already overwritten in
 * the ring still count there.
 */
#include "media/TransferHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace qelmedia {

// count_ rises before the write, so a new history fills position 1 first and position 0 with its
// 512th entry; after that the oldest entry is overwritten.
void TransferHistory::put(uint32_t now, uint32_t bytes, int mark) {
    count_++;
    entries_[count_ % kSize] = {now ? now : 1, bytes, uint16_t(mark)};
}

void TransferHistory::addBytes(uint32_t now, uint32_t bytes, int kind) {
    lastKind_ = kind;
    byteTotal_ += bytes;
    put(now, bytes, 0);
}

// The write comes before the count here, so positions start at 0, where averageRate starts
// reading. A timestamp of 0 is stored unchanged, because averageRate does not skip zero times.
void TransferHistory::addPlayed(uint32_t timestamp, uint32_t bytes, int kind) {
    lastKind_ = kind;
    byteTotal_ += bytes;
    firstPlayed_ = std::min(firstPlayed_, timestamp);
    lastPlayed_ = std::max(lastPlayed_, timestamp);
    entries_[count_ & 0xff] = {timestamp, bytes, 0};
    count_++;
}

// With count_ at 510 the blank goes to position 511 and the opening mark to position 0.
void TransferHistory::addMark(uint32_t now, int kind) {
    // An opening mark never takes the last position: a blank entry does.
    if (kind == kMarkOpen && (count_ + 1) % kSize == kSize - 1)
        put(now, 0, 0);
    put(now, 0, kind);
}

double TransferHistory::currentRate(uint32_t now) const {
    double sum = 0;
    uint32_t smallest = UINT32_MAX, largest = 0;
    bool any = false;
    for (const Entry& e : entries_) {
        if (e.mark == kMarkOpen || e.mark == kMarkClose || e.time == 0 || now - e.time >= 2000)
            continue;
        sum += e.bytes;
        smallest = std::min(smallest, e.time);
        largest = std::max(largest, e.time);
        any = true;
    }
    if (!any || sum == 0)
        return 0;
    // If the oldest entry is 1600 ms old, 8000 bytes give 5000 a second; if it is 200 ms old, they
    // are spread over 1000 ms. When now is below 1000 the subtraction wraps, the span comes out
    // negative and the test below makes it 1000.
    const uint32_t start = now - smallest < 1000 ? now - 1000 : smallest;
    double span = double(std::max(largest, now)) - double(start);
    if (span < 1)
        span = 1000;
    return sum * 1000 / span;
}

// Only time is cut out; bytes stamped inside an interval stay in the sum. With 6000 bytes from
// 1000 to 5000 and marks at 2000 and 4000, the result is 6000 * 1000 / (4000 - 2000) = 3000.
double TransferHistory::rateExcludingMarks(uint32_t now) const {
    double sum = 0;
    uint32_t smallest = UINT32_MAX, largest = 0;
    double excluded = 0;
    bool open = false, anyTime = false;
    uint32_t openedAt = 0;
    // A closing mark met first (the ring wrapped inside an interval) waits
    // for the opening mark that comes later in the array but earlier in time.
    bool closeWaiting = false;
    uint32_t closedAt = 0;
    for (const Entry& e : entries_) {
        if (e.time == 0)
            continue;
        anyTime = true;
        sum += e.bytes;
        smallest = std::min(smallest, e.time);
        largest = std::max(largest, e.time);
        if (e.mark == kMarkOpen) {
            if (closeWaiting && e.time < closedAt) {
                excluded += double(closedAt - e.time);
                closeWaiting = false;
            } else {
                open = true;
                openedAt = e.time;
            }
        } else if (e.mark == kMarkClose) {
            if (open) {
                excluded += double(e.time - openedAt);
                open = false;
            } else {
                closeWaiting = true;
                closedAt = e.time;
            }
        }
    }
    if (!anyTime || sum == 0)
        return 0;
    const double span = double(largest) - double(smallest);
    // Either case would leave nothing to divide by.
    if (smallest == largest || excluded == span)
        return currentRate(now);
    return sum * 1000 / (span - excluded);
}

double TransferHistory::averageRate() const {
    if (count_ == 0)
        return 0;
    const int n = int(std::min<uint32_t>(count_, 256));
    double sum = 0;
    uint32_t smallest = UINT32_MAX, largest = 0;
    for (int i = 0; i < n; i++) {
        const Entry& e = entries_[size_t(i)];
        sum += e.bytes;
        smallest = std::min(smallest, e.time);
        largest = std::max(largest, e.time);
    }
    if (sum == 0)
        return 0;
    return largest == smallest ? sum : sum * 1000 / double(largest - smallest);
}

namespace {

// 29.976 becomes floor(2998.1) / 100 = 29.98.
double roundedRate(double r) { return std::floor((r + 0.005) * 100) / 100; }

// Kilobits a second (bytes a second shifted right by 7), or -1 when the
// span is a second or less or nothing was counted.
long long reportBitrate(const TransferHistory& h) {
    const double span = double(h.lastPlayed()) - double(h.firstPlayed());
    if (h.count() == 0 || span <= 1000)
        return -1;
    const long long rate = (long long)(h.byteTotal() * 1000 / span);
    // 64000 bytes a second give 500. Rates from 1 to 127 give 0, which is still printed; a rate of
    // 0 gives -1 and is left out.
    return rate ? rate >> 7 : -1;
}

const char* codecName(int codec) {
    switch (codec) {
    case 2: return "sorenson";
    case 3: return "homebrew";
    case 4: return "vp6";
    case 7: return "h264";
    default: return "???";
    }
}

void append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& text, const char* format, ...) {
    // Longer pieces are cut to 255 characters; the URL is joined outside this function and keeps
    // its length.
    char piece[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    text += piece;
}

} // namespace

double reportFrameRate(const TransferHistory& h) {
    const double span = double(h.lastPlayed()) - double(h.firstPlayed());
    if (h.count() == 0 || span <= 1000)
        return 0;
    return roundedRate(double(h.count()) * 1000 / span);
}

std::string streamReportLine(const StreamReport& r) {
    // Stands in for a null history: its count of 0 gives a frame rate of 0 and no bitrate.
    static const TransferHistory kNone;
    const TransferHistory& video = r.playedVideo ? *r.playedVideo : kNone;
    const TransferHistory& audio = r.playedAudio ? *r.playedAudio : kNone;
    const TransferHistory& rendered = r.renderedVideo ? *r.renderedVideo : kNone;
    // Also keeps the division by fpsSamples below from meeting zero.
    if (r.fpsSamples == 0)
        return std::string();
    // Converting a double outside unsigned's range is undefined, so negative, NaN and too large
    // counts become 0.
    const unsigned dropped = r.droppedFrames > 0 && r.droppedFrames < 4294967296.0 ? unsigned(r.droppedFrames) : 0;
    std::string text;
    if (!r.engine) {
        append(text, "encodedFPS=%f,droppedFrames=%u", reportFrameRate(audio), dropped);
    } else {
        append(text, "encodedFPS=%f,renderingFPS=%f,droppedFrames=%u,", reportFrameRate(video),
               roundedRate(r.fpsSum / r.fpsSamples), dropped);
        append(text, "codec=%s", codecName(r.videoCodec));
        if (long long k = reportBitrate(video); k >= 0)
            append(text, ",encodedVideoBitrate=%lldk", k);
        if (long long k = reportBitrate(rendered); k >= 0)
            append(text, ",renderingVideoBitrate=%lldk", k);
    }
    if (long long k = reportBitrate(audio); k >= 0)
        append(text, ",encodedAudioBitrate=%lldk", k);
    append(text, ",hardwareAccel=%s", r.hardware ? "yes" : "no");
    text += r.hasUrl ? ",url=" + r.url + "\r\n" : std::string("\r\n");
    return text;
}

} // namespace qelmedia
