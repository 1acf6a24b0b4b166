/*
 * Carries user data over a session as numbered fragments. A send flow cuts each message into
 * fragments and keeps them queued until they are acknowledged or given up; a receive flow collects
 * fragments, rebuilds the messages and hands them to the listener. Writes, closes, urgent
 * acknowledgements and timeouts lead to PeerSession::pump, which asks the instance for turns, and
 * writePacket then fills one packet per turn. A fragment in flight sits both in its flow's queue
 * and in the session's outstanding list, so the byte counts of both have to change together.
 * Incoming chunks enter through onUserDataChunk and onAckChunk; processAckedLoss and
 * retransmitTimer take lost fragments out of flight, so that a later turn sends them again.
 * Listener callbacks can close flows, which is why several paths hold a Ref across them.
 */
#include "net/rtmfp/Flows.h"

#include "net/rtmfp/RtmfpInstance.h"

#include <algorithm>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {

constexpr uint32_t kAckDelayMs = 200;
constexpr size_t kMaxMetadata = 512;
// writePacket compares with <=, so counts 0 to 5 pass and six data packets can go out in a row
// before it stops and waits for the count to be reset.
constexpr int kMaxPacketsWithoutAck = 5;
// Ten seconds longer than kRecvLingerMs, so that an ID is freed for reuse only after a peer with
// the same timing has forgotten the old flow.
constexpr uint32_t kSendLingerMs = 130000;
constexpr uint32_t kRecvLingerMs = 120000;

// Charges 32 bytes on top of the chunk and at least 64 in all, so small fragments use up window
// too: a chunk of 10 counts as 64, one of 1000 as 1032. The size is added when sending and
// subtracted in takeOutstanding, so chunkLength must not change while the fragment is in flight.
uint32_t inFlightSize(const SendFragment* f) { return std::max<uint32_t>(64, f->chunkLength + 32); }

} // namespace

// --- send flows ----------------------------------------------------------------------

RtmfpSendFlow::RtmfpSendFlow(PeerSession& session, uint32_t id, const Bytes& signature, uint32_t priority,
                             uint64_t returnFlowId, bool hasReturnFlow)
    : session_(session), id_(id), priority_(priority > 7 ? 7 : priority), stats_(session.instance_.host().now()) {
    // Encoded once and repeated by writeFlowPacket's packets until the first acknowledgement
    // clears options_. Type 0x00 holds the signature, type 0x0A the ID of the far end's flow that
    // this one answers; onUserDataChunk reads both.
    ByteBuffer o;
    appendOption(o, 0x00, signature.data(), uint32_t(signature.size()));
    if (hasReturnFlow) {
        uint8_t b[10];
        int n = encodeVlu(returnFlowId, b);
        appendOption(o, 0x0A, b, uint32_t(n));
    }
    options_.assign(o.data(), o.data() + o.length());
}

RtmfpSendFlow::~RtmfpSendFlow() {
    // Both timers carry a raw pointer to this flow as their user data, so they must be cancelled
    // before it goes.
    TimerList::cancel(linger_);
    TimerList::cancel(probe_);
    for (SendFragment* f : queue_)
        delete f;
}

// Queues one message; true means queued, not delivered. The limits are copied into one object
// shared by all fragments of the message, so giving up one fragment gives up the rest.
bool RtmfpSendFlow::write(const uint8_t* data, size_t length, const MessageOptions* limits) {
    if (!open_ || session_.state() != PeerSession::kOpen || (!data && length))
        return false;
    std::shared_ptr<MessageOptions> options;
    if (limits)
        options = std::make_shared<MessageOptions>(*limits);
    uint32_t now = session_.instance_.host().now();
    // Until the far end has acknowledged the flow, a packet repeats the options, so each fragment
    // leaves room for them and for the zero byte that ends the list.
    size_t piece = options_.empty() ? kFragmentSize : kFragmentSize - 1 - options_.size();
    // Rounds up, and an empty message still takes one fragment. With a piece of 1000, 2500 bytes
    // make three fragments of 1000, 1000 and 500.
    size_t count = length ? (length + piece - 1) / piece : 1;
    for (size_t i = 0; i < count; ++i) {
        auto* f = new SendFragment;
        size_t at = i * piece, n = std::min(piece, length - at);
        if (n)
            f->data.assign(data + at, data + at + n);
        f->sequence = nextSequence_++;
        f->flow = this;
        // 0x00 is a whole message, 0x10 its first fragment, 0x30 a middle one and 0x20 the last.
        // Three fragments get 0x10, 0x30, 0x20.
        f->chunkFlags = count == 1 ? 0x00 : i == 0 ? 0x10 : i + 1 == count ? 0x20 : 0x30;
        f->options = options;
        f->queuedAt = now;
        queue_.push_back(f);
        queuedBytes_ += n;
    }
    session_.pump();
    return true;
}

void RtmfpSendFlow::sessionAddressChanged() {
    if (open_)
        session_.instance_.listener().onSendFlowAddressChanged(this);
}

// Stops further writes, while data already queued still goes out. The end of the flow takes a
// sequence number like data does, so it is acknowledged and resent in the same way.
void RtmfpSendFlow::close() {
    if (!open_)
        return;
    open_ = false;
    if (session_.state() != PeerSession::kOpen || nextSequence_ == 1) {
        // No end marker can go (or none is owed: the far end never heard
        // of it): the ID is free now, and the session may go idle.
        Ref<RtmfpSendFlow> keep = Ref<RtmfpSendFlow>::share(this);
        // Removing the table entry may drop the last other reference to this flow; `keep` holds it
        // until the branch returns.
        int32_t h = session_.sendFlows_.find(this);
        if (h > 0)
            session_.sendFlows_.remove(h);
        session_.flowGone();
        return;
    }
    // The final bit can ride on the last fragment only if that one is still queued and was never
    // sent. The far end ignores the bit on a number it already has, so a fragment sent before
    // cannot take it and a marker with a new number follows instead.
    if (!queue_.empty() && queue_.back()->sequence == nextSequence_ - 1 && queue_.back()->transmissions == 0) {
        queue_.back()->chunkFlags |= 0x01;
    } else {
        auto* f = new SendFragment;
        f->sequence = nextSequence_++;
        f->flow = this;
        f->chunkFlags = 0x03; // final, abandoned: the end marker
        queue_.push_back(f);
    }
    session_.pump();
}

// A limit of -2 means none. Until the first transmission startWithin counts from the time of
// queueing; after it finishWithin counts from the first sending. A fragment already marked
// abandoned counts as expired at once, which is also how the end marker gets its treatment in
// writeFlowPacket.
bool RtmfpSendFlow::expired(const SendFragment* f, uint32_t now) {
    if (f->chunkFlags & 0x02)
        return true;
    const MessageOptions* o = f->options.get();
    if (!o)
        return false;
    if (o->abandoned)
        return true;
    if (f->transmissions == 0)
        return o->startWithin != -2 && timeBefore(f->queuedAt + uint32_t(o->startWithin), now);
    return o->finishWithin != -2 && timeBefore(f->firstSentAt + uint32_t(o->finishWithin), now);
}

bool RtmfpSendFlow::writeFragment(PacketWriter& w, SendFragment* f, bool continuation, bool& optionsWritten,
                                  uint64_t packetNumber, uint32_t now) {
    // On lack of room the chunk is rolled back and neither flow nor session state has changed, so
    // the caller can try again in a later packet. A continuation chunk leaves out flow ID,
    // sequence and forward offset, because the receiver derives them from the chunk before it.
    bool abandoned = f->chunkFlags & 0x02;
    size_t start = w.chunkBytes();
    bool withOptions = !options_.empty() && !optionsWritten;
    uint8_t flags = uint8_t(f->chunkFlags | (withOptions ? 0x80 : 0));
    bool ok = w.beginChunk(continuation ? chunk::kNextUserData : chunk::kUserData) && w.appendToChunk(&flags, 1);
    // The last value is an offset: the receiver subtracts it from the sequence to learn up to
    // which number it may move on. Sequence 10 with forwardSequence_ 7 sends 3.
    if (ok && !continuation)
        ok = w.appendVluToChunk(id_) && w.appendVluToChunk(f->sequence) &&
             w.appendVluToChunk(f->sequence - forwardSequence_);
    if (ok && withOptions) {
        uint8_t end = 0;
        ok = w.appendToChunk(options_.data(), options_.size()) && w.appendToChunk(&end, 1);
    }
    if (ok && !abandoned && !f->data.empty())
        ok = w.appendToChunk(f->data.data(), f->data.size());
    if (!ok) {
        w.rollbackChunk();
        return false;
    }
    optionsWritten = optionsWritten || withOptions;
    // Leaves out the three bytes of chunk type and length. This must be set before inFlightSize is
    // asked below.
    f->chunkLength = uint32_t(w.chunkBytes() - start - 3);
    f->dataLength = abandoned ? 0 : uint32_t(f->data.size());
    if (f->transmissions == 0)
        f->firstSentAt = now;
    f->sentInPacket = packetNumber;
    f->nackCount = 0;
    ++f->transmissions;
    f->inFlight = true;
    // Appending keeps outstanding_ in order of sending, which lets processAckedLoss stop at the
    // first newer packet. The saved position lets takeOutstanding unlink the fragment without a
    // search.
    session_.outstanding_.push_back(f);
    f->outstanding = std::prev(session_.outstanding_.end());
    session_.outstandingBytes_ += inFlightSize(f);
    bytesInFlight_ += f->dataLength;
    return true;
}

// Asks the far end for its window while that is shut, and ends itself once it opens, the flow is
// refused or the session is no longer open.
void RtmfpSendFlow::probeTimer(Timer* t, uint32_t now, void* user) {
    auto* f = static_cast<RtmfpSendFlow*>(user);
    if (f->farWindow_ != 0 || f->excepted_ || f->session_.state() != PeerSession::kOpen) {
        f->probe_ = nullptr;
        TimerList::cancel(t);
        return;
    }
    uint8_t v[10];
    f->session_.sendChunk(chunk::kBufferProbe, v, size_t(encodeVlu(f->id_, v)));
    // The first probe goes out at once with an interval of 0; after it the steps are 1000, 1414,
    // 1999 ms and so on up to 60000, with the session's erto_ as a floor.
    uint32_t next = f->probeIntervalMs_ < 1000 ? 1000 : std::min<uint32_t>(uint32_t(f->probeIntervalMs_ * 1.414), 60000);
    f->probeIntervalMs_ = std::max(next, f->session_.erto());
    TimerList::setFireTime(t, now + f->probeIntervalMs_);
}

// Walks the queue in sequence order and puts as many fragments into the packet as fit. Returns 2
// when a chunk was written, 1 when the next one did not fit, and 0 when nothing is due or the far
// window is shut. A refused flow ignores the window, since its remaining chunks carry no data.
int RtmfpSendFlow::writeFlowPacket(PacketWriter& w, uint32_t now, uint64_t packetNumber) {
    if (bytesInFlight_ >= farWindow_ && !excepted_) {
        // A shut window: ask the far end for its window until it opens.
        if (farWindow_ == 0 && !probe_ && session_.state() == PeerSession::kOpen) {
            probeIntervalMs_ = 0;
            probe_ = session_.instance_.newTimer(0, 0, probeTimer, this);
        }
        return 0;
    }
    // `head` stays true while only abandoned fragments have been passed. Just those may move
    // forwardSequence_, since anything in flight or still to be sent before them is wanted by the
    // far end.
    bool wrote = false, optionsWritten = false, head = true;
    uint64_t previous = 0;
    SendFragment* abandonedHead = nullptr;
    for (size_t i = 0; i < queue_.size(); ++i) {
        SendFragment* f = queue_[i];
        // Still waiting for its acknowledgement. onLost clears the mark, and the fragment is then
        // sent again from its old place in the queue.
        if (f->inFlight) {
            head = false;
            continue;
        }
        if (expired(f, now)) {
            countAbandoned(f);
            if (head) {
                // Only the newest abandoned fragment at the head is worth
                // sending: its number moves the far end past all of them.
                forwardSequence_ = std::max(forwardSequence_, f->sequence);
                if (abandonedHead) {
                    // If 5, 6 and 7 are abandoned at the head, 5 and 6 are freed here and 7 alone
                    // is left to carry the forward number. The erased entry lies before position
                    // i, so the index steps back with the shifted elements.
                    auto at = std::find(queue_.begin(), queue_.end(), abandonedHead);
                    queuedBytes_ -= abandonedHead->data.size();
                    delete abandonedHead;
                    queue_.erase(at);
                    --i;
                }
                abandonedHead = f;
            }
            continue;
        }
        head = false;
        // A continuation means "previous number plus one" to the receiver. If 4 was written and 5
        // is in flight, 6 needs a full chunk of its own.
        bool continuation = wrote && f->sequence == previous + 1;
        if (!writeFragment(w, f, continuation, optionsWritten, packetNumber, now))
            return wrote ? 2 : 1;
        previous = f->sequence;
        wrote = true;
        if (bytesInFlight_ >= farWindow_ && !excepted_)
            break;
    }
    if (wrote)
        return 2;
    // Needed only when no live fragment went out, because a data chunk already carries the new
    // forward number in its offset.
    if (abandonedHead)
        return writeFragment(w, abandonedHead, false, optionsWritten, packetNumber, now) ? 2 : 1;
    return 0;
}

bool RtmfpSendFlow::onAcknowledgement(uint64_t blocks, uint64_t cumulative, const RangeSet& extra,
                                      uint64_t& highestPacket) {
    // A number that was never given out cannot be acknowledged; such a chunk is refused before it
    // changes anything.
    if (cumulative >= nextSequence_)
        return false;
    // Any acknowledgement shows that the far end knows the flow, so the options need no more
    // repeating and write can use the full fragment size.
    options_.clear();
    // The window comes in blocks of 1024 bytes: 64 blocks give 65536. From 0x400000 blocks on the
    // product would not fit in 32 bits, so it saturates.
    farWindow_ = blocks < 0x400000 ? uint32_t(blocks * 1024) : 0xFFFFFFFFu;
    if (farWindow_ && probe_) {
        TimerList::cancel(probe_);
        probe_ = nullptr;
    }
    forwardSequence_ = std::max(forwardSequence_, cumulative);
    uint64_t ackedBytes = 0, ackedFragments = 0;
    for (auto it = queue_.begin(); it != queue_.end();) {
        SendFragment* f = *it;
        if (f->sequence > cumulative && !extra.contains(f->sequence)) {
            ++it;
            continue;
        }
        // Collects the newest data packet known to have arrived, against which processAckedLoss
        // judges the fragments sent earlier.
        highestPacket = std::max(highestPacket, f->sentInPacket);
        // A fragment declared lost and then acknowledged after all has already left both in-flight
        // counts and must not be subtracted twice.
        if (f->inFlight) {
            session_.takeOutstanding(f);
            bytesInFlight_ -= f->dataLength;
        }
        // Abandoned fragments were entered in the meter by countAbandoned and are not delivered
        // data.
        if (!(f->chunkFlags & 0x02)) {
            ackedBytes += f->data.size();
            ++ackedFragments;
        }
        queuedBytes_ -= f->data.size();
        delete f;
        it = queue_.erase(it);
    }
    if (ackedFragments)
        stats_.recordTransfer(ackedBytes, ackedFragments, 0, session_.instance_.host().now(), baseDeliveryRatio());
    // Closed and with everything acknowledged, the flow still keeps its table entry, and so its
    // ID, until lingerTimer runs.
    if (!open_ && queue_.empty() && !linger_)
        linger_ = session_.instance_.newTimer(int32_t(kSendLingerMs), 0, lingerTimer, this);
    return true;
}

// A fragment given up counts once in the meter; the end marker is no data.
void RtmfpSendFlow::countAbandoned(SendFragment* f) {
    if (f->chunkFlags & 0x02)
        return;
    f->chunkFlags |= 0x02;
    // The object is shared by the whole message, so expired() gives up its other fragments as well
    // when writeFlowPacket next finds them out of flight.
    if (f->options)
        f->options->abandoned = true;
    stats_.recordTransfer(0, 0, 1, session_.instance_.host().now(), baseDeliveryRatio());
}

double RtmfpSendFlow::baseDeliveryRatio() const {
    // With data queued and nothing delivered in the meter's window the base is 0; an empty queue
    // gives 1, so that an idle flow does not look like a failing one.
    return !queue_.empty() && !stats_.deliveredInWindow() ? 0.0 : 1.0;
}

double RtmfpSendFlow::throughput() const { return stats_.throughput(session_.instance_.host().now()); }

double RtmfpSendFlow::smoothedDeliveryRatio() const {
    return stats_.smoothedDeliveryRatio(session_.instance_.host().now(), baseDeliveryRatio());
}

void RtmfpSendFlow::lingerTimer(Timer*, uint32_t, void* user) {
    auto* f = static_cast<RtmfpSendFlow*>(user);
    // Cleared first, so that the destructor does not cancel the timer that is running now. The
    // session is fetched before the removal because f may be gone after it.
    f->linger_ = nullptr;
    PeerSession& session = f->session_;
    int32_t h = session.sendFlows_.find(f);
    if (h > 0)
        session.sendFlows_.remove(h); // the ID becomes free; may destroy f
    session.flowGone();
}

// The far end refuses the flow, which is handled once however often it says so. Everything queued
// is given up, leaving just the forward number and the end marker to be sent.
void RtmfpSendFlow::onException(uint64_t code) {
    if (excepted_)
        return;
    excepted_ = true;
    Ref<RtmfpSendFlow> keep = Ref<RtmfpSendFlow>::share(this);
    for (SendFragment* f : queue_)
        countAbandoned(f);
    if (probe_) {
        TimerList::cancel(probe_);
        probe_ = nullptr;
    }
    // A closed flow has its end marker queued already and the listener needs no word of it; a turn
    // to send is enough.
    if (!open_) {
        session_.pump();
        return;
    }
    close(); // with its final marker, so that the flow ends at the far end too
    session_.instance_.listener().onSendFlowFailed(this, code);
}

// The flow's half of taking a fragment out of flight; takeOutstanding has done the session's half.
// The fragment stays queued and is sent again unless it has expired by then.
void RtmfpSendFlow::onLost(SendFragment* f) {
    f->inFlight = false;
    bytesInFlight_ -= f->dataLength;
}

void RtmfpSendFlow::dropAll() {
    for (SendFragment* f : queue_) {
        // outstanding_ holds raw pointers, so a fragment must leave it before it is deleted.
        if (f->inFlight)
            session_.takeOutstanding(f);
        delete f;
    }
    queue_.clear();
    queuedBytes_ = 0;
    bytesInFlight_ = 0;
}

// --- receive flows ----------------------------------------------------------------------

RtmfpRecvFlow::RtmfpRecvFlow(PeerSession& session, uint64_t id)
    : session_(session), id_(id), stats_(session.instance_.host().now()) {}

double RtmfpRecvFlow::throughput() const { return stats_.throughput(session_.instance_.host().now()); }

double RtmfpRecvFlow::smoothedDeliveryRatio() const {
    return stats_.smoothedDeliveryRatio(session_.instance_.host().now(), 1.0);
}

// Answers onNewFlow, and works once. It has to be called inside that callback, since
// onUserDataChunk rejects a flow that is still waiting afterwards. Mode 0 delivers in sequence
// order, mode 1 delivers each message as soon as it is whole, and mode 2 holds everything back.
bool RtmfpRecvFlow::accept(uint32_t receiveWindow, int deliveryMode) {
    if (!waiting_ || deliveryMode < 0 || deliveryMode > 2)
        return false;
    waiting_ = false;
    open_ = true;
    window_ = receiveWindow;
    mode_ = deliveryMode;
    return true;
}

bool RtmfpRecvFlow::setDeliveryMode(int mode) {
    if (!open_ || mode < 0 || mode > 2)
        return false;
    if (mode == mode_)
        return true;
    mode_ = mode;
    size_t before = stored_;
    // Leaving mode 2 delivers the held messages before this returns and may end the flow, and the
    // listener may let go of it in those callbacks.
    Ref<RtmfpRecvFlow> keep = Ref<RtmfpRecvFlow>::share(this);
    deliver();
    endIfFinished();
    if (stored_ != before) {
        session_.ackNow_ = true; // the window opened
        session_.scheduleAck(this);
    }
    return true;
}

void RtmfpRecvFlow::sessionAddressChanged() {
    if (open_)
        session_.instance_.listener().onRecvFlowAddressChanged(this);
}

// Discards what is held and stops delivery. The flow stays in the session's table, still records
// the numbers that arrive, and writeAck puts an exception ahead of its acknowledgements until the
// flow is complete.
void RtmfpRecvFlow::reject() {
    if (closedHere_)
        return;
    bool accepted = !waiting_;
    waiting_ = false;
    open_ = false;
    closedHere_ = true;
    reassembly_.clear();
    addStored(-int64_t(stored_));
    // A flow taken earlier (one held paused) is refused later: the sender
    // hears of it now, not only when it sends again.
    if (accepted && !complete_) {
        session_.ackNow_ = true;
        session_.scheduleAck(this);
        if (!report_)
            report_ = session_.instance_.newTimer(int32_t(2 * session_.erto()), 0, reportTimer, this);
    }
}

void RtmfpRecvFlow::reportTimer(Timer* t, uint32_t now, void* user) {
    auto* f = static_cast<RtmfpRecvFlow*>(user);
    PeerSession& s = f->session_;
    // Once data arrives after the refusal, the acknowledgements for it carry the exception, so the
    // repeats by timer can stop.
    if (s.state() != PeerSession::kOpen || f->complete_ || f->farStillSends_) {
        f->report_ = nullptr;
        return;
    }
    uint8_t v[20];
    int n = encodeVlu(f->id_, v);
    n += encodeVlu(0, v + n);
    s.sendChunk(chunk::kFlowException, v, size_t(n));
    s.armRetransmit();
    TimerList::setFireTime(t, now + 2 * s.erto());
}

// Returns false only for a number beyond the final one. A fragment turned away for lack of space
// still gives true, because its acknowledgement has to go out.
bool RtmfpRecvFlow::onUserData(const uint8_t* data, size_t length, uint8_t chunkFlags, uint64_t sequence,
                               uint64_t forward) {
    if (closedHere_)
        farStillSends_ = true;
    // Numbers above cumulative_ mean there is a gap; acknowledging at once lets the sender learn
    // of the missing fragment early.
    if (!received_.isEmpty())
        session_.ackNow_ = true;
    if (finalSeen_ && sequence > finalSequence_)
        return false;
    bool duplicate = sequence <= cumulative_ || received_.contains(sequence);
    // The limits are the flow's window plus slack, the session's total store and the number of
    // separate ranges. A fragment over a limit is not recorded as received, so the sender will
    // send it again. A closed flow stores no data, so just the range limit applies to it.
    if (!duplicate && ((open_ && (stored_ + length > size_t(window_) + kWindowSlack ||
                                  session_.storedBytes_ + length > PeerSession::kMaxStoredBytes)) ||
                       received_.rangeCount() >= kMaxReceivedRanges)) {
        session_.ackNow_ = true; // not taken: the window update tells the sender
        return true;
    }
    if (duplicate) {
        session_.ackNow_ = true;
    } else if ((chunkFlags & 3) != 2) {
        // An abandoned chunk without the final bit brings nothing but its forward number and is
        // not recorded. The end marker has both bits and is recorded like data.
        received_.add(sequence, sequence);
        stats_.recordTransfer(length, 1, 0, session_.instance_.host().now(), 1.0);
        if (open_) {
            Fragment f;
            f.data.assign(data, data + length);
            uint8_t control = chunkFlags & 0x30;
            // Turns the wire bits into those deliver uses: 0x02 begins a message, 0x04 ends one,
            // 0x01 is final. A whole message gets 0x06 and a middle fragment neither bit.
            f.flags = uint8_t((chunkFlags & 0x01) | (control == 0x00 ? 0x06 : control == 0x10 ? 0x02
                                                                          : control == 0x20 ? 0x04 : 0));
            // Makes an abandoned end marker a message of its own that begins, ends and is
            // abandoned, so deliver consumes it without calling the listener.
            if (chunkFlags & 0x02)
                f.flags |= 0x16;
            addStored(int64_t(f.data.size()));
            reassembly_[sequence] = std::move(f);
        }
    }
    if (forward > cumulative_) {
        // Numbers the sender moved past without their arriving.
        uint64_t arrived = 0;
        // Counts the skipped numbers that did arrive. With cumulative_ 4, forward 9 and 6 to 7
        // received, two arrived, so three (5, 8 and 9) go into the meter as lost.
        for (const auto& r : received_.ranges()) {
            if (r.low > forward)
                break;
            if (r.high <= cumulative_)
                continue;
            arrived += std::min(r.high, forward) - std::max(r.low, cumulative_ + 1) + 1;
        }
        uint64_t skipped = forward - cumulative_ - arrived;
        if (skipped)
            stats_.recordTransfer(0, 0, skipped, session_.instance_.host().now(), 1.0);
        cumulative_ = forward;
    }
    received_.remove(0, cumulative_);
    // The first range now joins on to cumulative_ and is absorbed: cumulative_ 7 with a range 8 to
    // 10 becomes 10. writeAck relies on a gap before the first range that remains.
    if (!received_.isEmpty() && received_.lowest() == cumulative_ + 1) {
        cumulative_ = received_.ranges().front().high;
        received_.remove(0, cumulative_);
    }
    if ((chunkFlags & 0x01) && !finalSeen_ && !duplicate) {
        finalSeen_ = true;
        finalSequence_ = sequence;
        session_.ackNow_ = true;
    }
    // Delivery comes before the completion check, so the listener gets the last message ahead of
    // onFlowClosed.
    if (open_)
        deliver();
    // Every number up to the final one has arrived or been skipped. The flow stays for the linger
    // time to acknowledge repeats. complete_ is set before endIfFinished, which tests it.
    if (finalSeen_ && received_.isEmpty() && cumulative_ >= finalSequence_ && !complete_) {
        complete_ = true;
        remove_ = session_.instance_.newTimer(int32_t(kRecvLingerMs), 0, removeTimer, this);
        endIfFinished();
    }
    if (!open_ || !received_.isEmpty())
        session_.ackNow_ = true;
    return true;
}

// Takes runs of consecutive numbers from reassembly_ and hands over those that form a whole
// message, from a begin flag to an end flag. Bytes are given back through addStored as fragments
// leave the map, which reopens the window that writeAck reports.
void RtmfpRecvFlow::deliver() {
    auto it = reassembly_.begin();
    // open_ is tested first because a callback that rejects the flow empties the map, and `it`
    // then points to nothing.
    while (open_ && mode_ != 2 && it != reassembly_.end()) {
        // The run of consecutive fragments from `it`, up to the end of its message.
        auto start = it;
        bool begins = start->second.flags & 0x02;
        bool complete = false, abandoned = false;
        size_t total = 0;
        uint64_t expect = start->first, last = start->first;
        auto j = start;
        for (; j != reassembly_.end() && j->first == expect; ++j, ++expect) {
            if (j != start && (j->second.flags & 0x02))
                break;
            abandoned = abandoned || (j->second.flags & 0x10);
            total += j->second.data.size();
            last = j->first;
            if (j->second.flags & 0x04) {
                // An end reached without the first fragment is no message: a middle 5 and a last 6
                // still lack their beginning.
                complete = begins;
                ++j;
                break;
            }
        }
        if (!complete) {
            // Example: 3 and 4 begin a message, 5 was skipped and cumulative_ is 6. The run can
            // never be finished, so it is dropped and its bytes are released.
            if (last < cumulative_) {
                // The number after it was skipped or began something else.
                for (auto d = start; d != j; ++d)
                    addStored(-int64_t(d->second.data.size()));
                it = reassembly_.erase(start, j);
                continue;
            }
            // Mode 1 passes over the unfinished run and looks further; mode 0 has to stop here to
            // keep the order.
            if (mode_ == 1) {
                it = j;
                continue;
            }
            return;
        }
        if (start->first > cumulative_ && mode_ == 0)
            return; // numbers before it are still missing
        Bytes message;
        message.reserve(total);
        for (auto d = start; d != j; ++d) {
            message.insert(message.end(), d->second.data.begin(), d->second.data.end());
            addStored(-int64_t(d->second.data.size()));
        }
        it = reassembly_.erase(start, j);
        if (!abandoned)
            session_.instance_.listener().onMessage(this, message.data(), message.size());
        // The listener may have changed the mode or closed the flow; the map
        // was not touched otherwise, so `it` is still good.
    }
}

// False means the packet is full, and the flow then stays in needAck_ for the next one. The
// chunk's range part is optional: what does not fit is reported as still missing.
bool RtmfpRecvFlow::writeAck(PacketWriter& w) {
    if (closedHere_ && !complete_) {
        if (!w.beginChunk(chunk::kFlowException) || !w.appendVluToChunk(id_) || !w.appendVluToChunk(0)) {
            w.rollbackChunk();
            return false;
        }
    }
    uint64_t blocks = 0;
    if (window_) {
        // The window is rounded up to blocks and the used bytes down. A window of 65536 with 10000
        // bytes stored gives 64 - 9 = 55 blocks. A full flow that is not paused still offers one
        // block, so the sender's window does not shut.
        uint64_t granted = std::min<uint64_t>((uint64_t(window_) + 1023) / 1024, 0x3FFFFF);
        uint64_t used = stored_ / 1024;
        blocks = granted > used ? granted - used : mode_ == 2 ? 0 : 1;
    }
    if (!w.beginChunk(chunk::kAckRanges) || !w.appendVluToChunk(id_) || !w.appendVluToChunk(blocks) ||
        !w.appendVluToChunk(cumulative_)) {
        w.rollbackChunk();
        return false;
    }
    uint64_t previousEnd = cumulative_;
    for (const Range& r : received_.ranges()) {
        uint8_t pair[20];
        // At least one missing number lies before each range, so the gap is sent less one and the
        // range as its length less one. After 4, the range 6 to 7 becomes 0 and 1; onAckChunk
        // reverses this.
        int n = encodeVlu(r.low - previousEnd - 2, pair);
        n += encodeVlu(r.high - r.low, pair + n);
        if (!w.appendToChunk(pair, size_t(n)))
            break; // ranges that do not fit are left out
        previousEnd = r.high;
    }
    return true;
}

void RtmfpRecvFlow::endIfFinished() {
    // A flow the far end finished ends here once it has delivered what it
    // holds: a paused flow keeps its messages until it is resumed.
    if (!complete_ || !open_ || (mode_ == 2 && !reassembly_.empty()))
        return;
    open_ = false;
    session_.instance_.listener().onFlowClosed(this, false);
}

void RtmfpRecvFlow::removeTimer(Timer*, uint32_t, void* user) {
    auto* f = static_cast<RtmfpRecvFlow*>(user);
    f->remove_ = nullptr;
    if (f->open_) {
        // Still paused, long after the far end finished it: it ends now.
        f->open_ = false;
        f->session_.instance_.listener().onFlowClosed(f, false);
    }
    // The session is fetched first because erasing the table entry may destroy f. needAck_ has to
    // forget the flow before that, or writeAcks would still try to write for it.
    PeerSession& session = f->session_;
    session.needAck_.erase(f);
    session.recvFlows_.erase(f->id_); // may destroy f
    session.flowGone();
}

// Moves both counts together: the flow's sets the window it advertises, the session's is held
// against kMaxStoredBytes. A negative delta gives bytes back.
void RtmfpRecvFlow::addStored(int64_t delta) {
    stored_ = size_t(int64_t(stored_) + delta);
    session_.storedBytes_ = size_t(int64_t(session_.storedBytes_) + delta);
}

// --- the session's transmission ------------------------------------------------------------

RtmfpSendFlow* PeerSession::openFlow(const Bytes& signature, uint32_t priority, RtmfpRecvFlow* answering) {
    if (state_ != kOpen || signature.size() > kMaxMetadata)
        return nullptr;
    // Built with ID 0 because the real ID is the table handle, known only after append. From the
    // release on, the table's reference keeps the flow alive.
    auto* f = new RtmfpSendFlow(*this, 0, signature, priority, answering ? answering->flowId() : 0, answering != nullptr);
    int32_t h = sendFlows_.append(f);
    RefObject::release(f);
    if (h < 0)
        return nullptr;
    f->id_ = uint32_t(h);
    return f;
}

// Corrects the session's counts only. The caller has to lower the flow's bytesInFlight_ itself, by
// onLost or directly.
void PeerSession::takeOutstanding(SendFragment* f) {
    if (!f->inFlight)
        return;
    outstanding_.erase(f->outstanding);
    outstandingBytes_ -= inFlightSize(f);
    f->inFlight = false;
}

void PeerSession::stamp(PacketWriter& w) {
    uint32_t now = instance_.host().now();
    w.setFlags(sendMode());
    if (now - tsReceivedAt_ < 32000 && tsReceivedAt_) {
        // Timestamps tick every 4 ms and wrap at 16 bits. The time held here is added so that it
        // does not count as travel time: 1000 received 40 ms ago is echoed as 1010. After 32
        // seconds without a new one no echo is sent.
        uint16_t echo = uint16_t(lastTsReceived_ + (now - tsReceivedAt_) / 4);
        if (echo != lastTseSent_) {
            w.setTimestampEcho(echo);
            lastTseSent_ = echo;
        }
    }
}

void PeerSession::updateRtt(const PacketHeader& h) {
    uint32_t now = instance_.host().now();
    if (h.hasTimestamp && (h.timestamp != lastTsReceived_ || !tsReceivedAt_)) {
        // Zero stands for "none received yet", so a clock reading of 0 is stored as 1.
        tsReceivedAt_ = now ? now : 1;
        lastTsReceived_ = h.timestamp;
    }
    if (h.hasEcho && h.echo != lastTseReceived_) {
        lastTseReceived_ = h.echo;
        // The mask handles the wrap: tick 5 with echo 65530 gives 11 ticks, or 44 ms. A difference
        // above 32766 means an echo that seems to lie ahead of the clock, and it is ignored.
        uint32_t d = (now / 4 - h.echo) & 0xFFFF;
        if (d > 32766)
            return;
        uint32_t rtt = 4 * d;
        if (!rttMeasured_) {
            rttVar_ = rtt / 2;
            srtt_ = rtt ? rtt : 1;
            rttMeasured_ = true;
        } else {
            // The deviation is taken against the old average, so rttVar_ is updated before srtt_.
            uint32_t diff = srtt_ > rtt ? srtt_ - rtt : rtt - srtt_;
            rttVar_ = (diff + 3 * rttVar_) / 4;
            srtt_ = (7 * srtt_ + rtt) / 8;
            if (!srtt_)
                srtt_ = 1;
        }
        // A first sample of 200 ms gives variance 100 and rto_ 801. A second of 120 gives variance
        // 95, average 190 and rto_ 771. A new sample also replaces an erto_ that retransmitTimer
        // had stretched.
        rto_ = srtt_ + 4 * rttVar_ + 201;
        erto_ = std::max<uint32_t>(rto_, 250);
    }
}

// False only when nothing was waiting. Flows whose acknowledgement did not fit stay in needAck_,
// and writePacket sees from that whether work is left.
bool PeerSession::writeAcks(PacketWriter& w) {
    if (needAck_.empty())
        return false;
    for (auto it = needAck_.begin(); it != needAck_.end();) {
        if (!(*it)->writeAck(w))
            break;
        it = needAck_.erase(it);
    }
    lastAckTime_ = instance_.host().now();
    return true;
}

// A null flow adds nothing and just sets the timer for those already waiting.
void PeerSession::scheduleAck(RtmfpRecvFlow* flow) {
    if (flow)
        needAck_.insert(flow);
    if (needAck_.empty())
        return;
    if (ackNow_) {
        pump();
    } else if (!ackTimer_) {
        // One millisecond back, so the timer 200 ms later sees a difference of 201 and passes the
        // test in ackTimer. An acknowledgement sent meanwhile moves the time on.
        lastAckTime_ = instance_.host().now() - 1;
        ackTimer_ = instance_.newTimer(int32_t(kAckDelayMs), 0, ackTimer, this);
    }
}

void PeerSession::ackTimer(Timer*, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    s->ackTimer_ = nullptr;
    if (s->state_ != kOpen || s->needAck_.empty())
        return;
    if (now - s->lastAckTime_ >= kAckDelayMs) {
        s->ackNow_ = true;
        s->pump();
    } else {
        // Waits out the rest of the delay: if the last one went out 50 ms ago, 150 ms remain.
        s->ackTimer_ = s->instance_.newTimer(int32_t(s->lastAckTime_ + kAckDelayMs - now), 0, ackTimer, s);
    }
}

void PeerSession::armRetransmit() {
    uint32_t now = instance_.host().now();
    // Each call moves the deadline, but the timer itself is moved only when it would fire too
    // late. When it fires too early, retransmitTimer sets it again to the deadline.
    retransmitDeadline_ = now + erto_;
    if (!retransmitTimer_)
        retransmitTimer_ = instance_.newTimer(int32_t(erto_), 0, retransmitTimer, this);
    else if (timeBefore(retransmitDeadline_, retransmitTimer_->fireTime()))
        TimerList::setFireTime(retransmitTimer_, retransmitDeadline_);
    // Later sends leave outstandingSince_ alone, so steady sending cannot put off the moment when
    // the session gives up.
    if (!retransmitArmed_) {
        retransmitArmed_ = true;
        outstandingSince_ = now;
    }
}

void PeerSession::retransmitTimer(Timer* t, uint32_t now, void* user) {
    auto* s = static_cast<PeerSession*>(user);
    if (s->state_ != kOpen) {
        s->retransmitTimer_ = nullptr;
        return;
    }
    if (s->outstanding_.empty() && !s->keepalivePending_) {
        s->retransmitTimer_ = nullptr;
        return;
    }
    if (s->retransmitArmed_ && int32_t(now - s->outstandingSince_) >= int32_t(s->retransmitGiveUpMs_)) {
        s->retransmitTimer_ = nullptr;
        s->closeSession(kOrderly);
        return;
    }
    if (timeBefore(now, s->retransmitDeadline_)) {
        TimerList::setFireTime(t, s->retransmitDeadline_);
        return;
    }
    s->retransmitTimer_ = nullptr;
    // The threshold remembers three quarters of the window the timeout cut
    // short; a Ping alone restarts from the usual floor.
    s->ssthresh_ = std::max(s->ssthresh_, uint32_t(uint64_t(s->cwnd_) * 3 / 4));
    // Looks at outstanding_, so it must run before the loop below empties the list.
    s->cwnd_ = s->outstanding_.empty() ? 3072 : 1024;
    s->cwndAccumulator_ = 0;
    // Without this writePacket would go on refusing data after six unacknowledged packets, and
    // nothing could be resent.
    s->packetsSinceAck_ = 0;
    // Waits longer after each timeout: 250, 354, 501 ms and so on, up to 10 seconds or rto_ if
    // that is larger.
    s->erto_ = std::min<uint32_t>(uint32_t(s->erto_ * 1.414) + 1, std::max<uint32_t>(s->rto_, 10000));
    while (!s->outstanding_.empty()) {
        SendFragment* f = s->outstanding_.front();
        s->takeOutstanding(f);
        f->flow->onLost(f);
    }
    if (s->keepalivePending_) {
        s->sendChunk(chunk::kPing, nullptr, 0);
        s->armRetransmit();
    }
    s->pump();
}

// A fragment sent no later than the newest acknowledged packet but itself unacknowledged gets one
// mark per call, and at three it counts as lost. The third mark rather than the first leaves room
// for packets that arrive out of order.
void PeerSession::processAckedLoss(uint64_t highestPacket, uint32_t inFlightBefore) {
    bool loss = false, nacked = false;
    for (auto it = outstanding_.begin(); it != outstanding_.end();) {
        SendFragment* f = *it;
        if (f->sentInPacket > highestPacket)
            break;
        // Stepped on before takeOutstanding erases the entry it pointed to.
        ++it;
        nacked = true;
        if (++f->nackCount >= 3) {
            takeOutstanding(f);
            f->flow->onLost(f);
            loss = true;
        }
    }
    if (loss) {
        // The reduced window may lie below what is still outstanding; this lets one packet out
        // regardless.
        lossAllowsOne_ = true;
        // When fragments were passed over but none given up yet, the window neither grows nor
        // shrinks.
        updateWindow(inFlightBefore, true);
    } else if (!nacked) {
        updateWindow(inFlightBefore, false);
    }
    if (!outstanding_.empty())
        armRetransmit();
}

void PeerSession::updateWindow(uint32_t inFlight, bool loss) {
    bool alone = noCompetingTimeCritical();
    bool sendingTc = sendTcTimer_ != nullptr;
    if (loss) {
        // With 80000 bytes in flight and no competing time-critical traffic the window drops to
        // 70000, otherwise to 40000 unless this session itself sends such traffic. It does not go
        // below 3072.
        bool gentle = sendingTc || (inFlight > 67200 && alone);
        ssthresh_ = std::max<uint32_t>(gentle ? inFlight * 7 / 8 : inFlight / 2, 3072);
        cwnd_ = ssthresh_;
        cwndAccumulator_ = 0;
        return;
    }
    // The window was not filled, so the acknowledgement says nothing about whether a larger one
    // would hold.
    if (cwnd_ > inFlight) {
        // Room to spare while time-critical traffic competes: let it shrink.
        if (cwnd_ > inFlight + 3072 && !alone)
            cwnd_ -= 1;
        return;
    }
    uint32_t acked = inFlight > outstandingBytes_ ? inFlight - outstandingBytes_ : 0;
    uint32_t unit = cwnd_ >= 1024 ? cwnd_ / 16 : 64;
    uint32_t increase;
    if (alone && cwnd_ < ssthresh_) {
        increase = acked;
    } else if (!alone && cwnd_ < ssthresh_ && sendingTc) {
        increase = acked / 4 + 1;
    } else {
        // Past the threshold growth is slow: each unit acknowledged adds 48 or 24 bytes, and the
        // remainder carries over. Alone with cwnd_ 32000 the unit is 2000, so 5000 acknowledged
        // bytes add 96 and leave 1000.
        cwndAccumulator_ += acked;
        unit = std::min<uint32_t>(unit, alone || !sendingTc ? 4800 : 2400);
        increase = (alone ? 48 : 24) * (cwndAccumulator_ / unit);
        cwndAccumulator_ %= unit;
    }
    cwnd_ = std::max<uint32_t>(cwnd_ + std::min<uint32_t>(increase, 1500), 3072);
}

// Asks the interface's scheduler for a turn at every priority that has a
// flow, and at priority 3 when acknowledgements are due.
void PeerSession::pump() {
    if (state_ != kOpen)
        return;
    bool asked[8] = {};
    for (int32_t h = sendFlows_.next(0); h > 0; h = sendFlows_.next(h)) {
        auto* f = static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(h));
        if (!f->idle())
            asked[std::min<uint32_t>(f->priority_, 7)] = true;
    }
    if (ackNow_)
        asked[3] = true;
    for (int priority = 7; priority >= 0 && state_ == kOpen; --priority)
        if (asked[priority])
            instance_.requestWrite(this, uint32_t(priority), interface_);
    // scheduleAck calls back into pump only when ackNow_ is set, so this starts the timer and
    // cannot recurse.
    if (!needAck_.empty() && !ackNow_ && !ackTimer_ && state_ == kOpen)
        scheduleAck(nullptr);
}

// One packet for the scheduler's turn at `priority`: acknowledgements due
// first, then user data of one flow of that priority, then more
// acknowledgements as far as they fit. 2 when a packet went out, else 0
// (nothing to send, the window or burst limit, or another interface).
int PeerSession::writePacket(int32_t interfaceId, uint32_t priority) {
    if (state_ != kOpen || interfaceId != interface_)
        return 0;
    Ref<PeerSession> hold = Ref<PeerSession>::share(this);
    PacketWriter& w = instance_.writer_;
    w.beginPacket(packetSizeLimit, false);
    bool acksFirst = ackNow_ && writeAcks(w);
    bool wroteData = false;
    // Any room at all admits a packet, so outstandingBytes_ can pass cwnd_ by up to one packet.
    bool mayWrite = (outstandingBytes_ < cwnd_ || lossAllowsOne_) && int(packetsSinceAck_) <= kMaxPacketsWithoutAck;
    for (int32_t h = sendFlows_.next(0); mayWrite && h > 0; h = sendFlows_.next(h)) {
        auto* f = static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(h));
        if (std::min<uint32_t>(f->priority_, 7) != priority)
            continue;
        // The counter moves on only after data was written, so packets with nothing but
        // acknowledgements use no number.
        int r = f->writeFlowPacket(w, instance_.host().now(), packetCounter_);
        if (r == 2) {
            // The flows of a priority take turns: the one that wrote goes
            // behind the others.
            sendFlows_.moveToBack(h);
            wroteData = true;
            if (f->priority_ > 3) {
                w.addFlags(packetflag::kTimeCritical);
                noteTimeCriticalSent();
            }
            ++packetCounter_;
            ++packetsSinceAck_;
            lossAllowsOne_ = false;
            break;
        }
        if (r == 1)
            break;
    }
    // Acknowledgements that were not urgent ride along with the data, which saves a packet of
    // their own.
    if (!acksFirst && (ackNow_ || wroteData))
        writeAcks(w);
    // Left set while some flow did not fit, so that the next turn goes on with the rest at once.
    if (needAck_.empty()) {
        ackNow_ = false;
        dataSinceAck_ = false;
    }
    if (w.chunkBytes() == 0) {
        if (!needAck_.empty() && !ackNow_ && !ackTimer_)
            scheduleAck(nullptr);
        return 0;
    }
    if (wroteData)
        armRetransmit();
    w.addFlags(timeCriticalReverseBit());
    stamp(w);
    if (w.sealPacket(instance_.crypto(), crypto_, farId_, instance_.host().now())) {
        instance_.sendDatagram(w.data(), w.length(), farAddress_, interface_);
        lastSendTime_ = instance_.host().now();
    }
    if (!needAck_.empty() && !ackNow_ && !ackTimer_)
        scheduleAck(nullptr);
    return 2;
}

bool PeerSession::onUserDataChunk(uint8_t type, const uint8_t* v, size_t n, bool& haveLast, uint64_t& lastFlow,
                                  uint64_t& lastSequence, uint64_t& lastForward) {
    const uint8_t* p = v;
    const uint8_t* end = v + n;
    // The last-values are carried from chunk to chunk: a continuation takes its flow and forward
    // number from the chunk before and the next sequence number.
    if (n < 1)
        return false;
    uint8_t flags = *p++;
    uint64_t flowId, sequence, forward;
    if (type == chunk::kUserData) {
        uint64_t offset = 0;
        int a = decodeVlu64(p, &flowId, end);
        int b = a ? decodeVlu64(p + a, &sequence, end) : 0;
        int c = b ? decodeVlu64(p + a + b, &offset, end) : 0;
        // The forward number is sequence minus offset, so a larger offset would wrap below zero.
        if (!c || offset > sequence)
            return false;
        p += a + b + c;
        forward = sequence - offset;
    } else {
        if (!haveLast)
            return false;
        flowId = lastFlow;
        sequence = lastSequence + 1;
        forward = lastForward;
    }
    Bytes metadata;
    bool hasMetadata = false, refuse = false, hasReturn = false;
    uint64_t returnId = 0;
    if (flags & 0x80) {
        for (;;) {
            Option o;
            if (!nextOption(p, end, o))
                return false;
            if (o.marker)
                break;
            if (o.type == 0x00) {
                metadata.assign(o.value, o.value + o.length);
                hasMetadata = true;
            } else if (o.type == 0x0A) {
                uint32_t id = 0;
                if (!decodeVlu32(o.value, &id, o.value + o.length))
                    return false;
                returnId = id;
                hasReturn = true;
            } else if (o.type < 8192) {
                // An unknown option below 8192 may not be passed over, so the flow is refused;
                // those from 8192 up are ignored.
                refuse = true;
            }
        }
    }
    // Set before the early return below, so that a continuation after a chunk left waiting can
    // still be decoded.
    haveLast = true;
    lastFlow = flowId;
    lastSequence = sequence;
    lastForward = forward;
    auto it = recvFlows_.find(flowId);
    RtmfpRecvFlow* flow;
    // A later fragment of a new flow that came before the first (the one
    // with the metadata, reordered or lost on the way) waits unacknowledged
    // for its resend: the flow is not refused for it.
    if (it == recvFlows_.end() && !hasMetadata && !refuse && forward == 0 && sequence > 1)
        return true;
    if (it == recvFlows_.end()) {
        if (recvFlows_.size() >= RtmfpRecvFlow::kMaxFlowsPerSession)
            return false;
        Ref<RtmfpRecvFlow> made = makeRef<RtmfpRecvFlow>(*this, flowId);
        flow = made.get();
        recvFlows_[flowId] = made;
        flow->signature_ = metadata;
        if (hasReturn) {
            // The table's handles are positive signed numbers, so an ID from 0x80000000 up cannot
            // be a flow of ours.
            auto* back = returnId < 0x80000000u ? static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(int32_t(returnId)))
                                                : nullptr;
            if (back && back->open_)
                flow->returnFlow_ = back;
            else
                refuse = true;
        }
        if (hasMetadata && !refuse)
            flow->metadata_ = Ref<FlowMetadata>::adopt(
                instance_.metadataCodec().decode(metadata.data(), metadata.size()));
        // A refused flow stays in the table all the same, so that its acknowledgements can carry
        // the exception and a resend is not taken for a new flow.
        if (!hasMetadata || refuse || !flow->metadata_)
            flow->reject();
        else
            instance_.listener().onNewFlow(flow);
        if (flow->waiting_)
            flow->reject();
        // A quick first acknowledgement lets the sender stop repeating its options.
        ackNow_ = true;
    } else {
        flow = it->second.get();
    }
    Ref<RtmfpRecvFlow> keep = Ref<RtmfpRecvFlow>::share(flow);
    if (!flow->onUserData(p, size_t(end - p), flags, sequence, forward))
        return false;
    // Comes after onUserData, which decides through ackNow_ whether this sends at once or waits
    // for the timer.
    scheduleAck(flow);
    return true;
}

bool PeerSession::onAckChunk(uint8_t type, const uint8_t* v, size_t n, uint64_t& highestPacket) {
    const uint8_t* p = v;
    const uint8_t* end = v + n;
    uint64_t flowId, blocks, cumulative;
    int a = decodeVlu64(p, &flowId, end);
    int b = a ? decodeVlu64(p + a, &blocks, end) : 0;
    int c = b ? decodeVlu64(p + a + b, &cumulative, end) : 0;
    if (!c)
        return false;
    p += a + b + c;
    RangeSet extra;
    if (type == chunk::kAckBitmap) {
        // The bitmap starts at cumulative + 2, as cumulative + 1 is known to be missing. With
        // cumulative 10, a first byte of 0x05 acknowledges 12 and 14.
        for (size_t j = 0; p + j < end; ++j)
            for (int i = 0; i < 8; ++i)
                if (p[j] & (1 << i))
                    extra.add(cumulative + 2 + 8 * j + uint64_t(i), cumulative + 2 + 8 * j + uint64_t(i));
    } else {
        uint64_t last = cumulative;
        while (p < end) {
            uint64_t holes, got;
            int x = decodeVlu64(p, &holes, end);
            int y = x ? decodeVlu64(p + x, &got, end) : 0;
            if (!y)
                return false;
            p += x + y;
            uint64_t low = last + holes + 2;
            // Both sums can wrap on very large values, which would make a range that runs
            // backwards.
            if (low < last || low + got < low)
                return false;
            extra.add(low, low + got);
            last = low + got;
        }
    }
    if (flowId >= 0x80000000u)
        return true; // never one of ours
    auto* flow = static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(int32_t(flowId)));
    // The flow may have been freed already, so an acknowledgement that comes late is ignored and
    // not treated as an error.
    if (!flow)
        return true;
    Ref<RtmfpSendFlow> keep = Ref<RtmfpSendFlow>::share(flow);
    return flow->onAcknowledgement(blocks, cumulative, extra, highestPacket);
}

void PeerSession::dropFlows() {
    for (auto& [id, f] : recvFlows_) {
        f->reassembly_.clear();
        f->addStored(-int64_t(f->stored_));
        bool wasOpen = f->open_;
        // Closed before the callback, so the listener finds the flow already ended; the same holds
        // for the send flows below.
        f->open_ = false;
        if (wasOpen)
            instance_.listener().onFlowClosed(f.get(), true);
    }
    recvFlows_.clear();
    needAck_.clear();
    // A callback may close another send flow, which takes it out of sendFlows_, so the loop runs
    // over a list of its own that holds references.
    std::vector<Ref<RtmfpSendFlow>> flows;
    for (int32_t h = sendFlows_.next(0); h > 0; h = sendFlows_.next(h))
        flows.push_back(Ref<RtmfpSendFlow>::share(static_cast<RtmfpSendFlow*>(sendFlows_.valueAt(h))));
    for (auto& f : flows) {
        bool wasOpen = f->open_;
        f->open_ = false;
        // Must come before outstanding_ is cleared, because takeOutstanding erases through the
        // position saved in each fragment.
        f->dropAll();
        if (wasOpen)
            instance_.listener().onSendFlowFailed(f.get(), 0);
    }
    sendFlows_.clear();
    outstanding_.clear();
    outstandingBytes_ = 0;
}

} // namespace coreplayer::rtmfp
