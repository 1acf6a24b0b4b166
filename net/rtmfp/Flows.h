#pragma once
// Flows of a peer session: send flows cut messages into user data
// fragments, keep them until acknowledged and send them again when lost;
// receive flows reassemble fragments into messages, deliver them in order
// and acknowledge with ranges.
#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/FlowMeter.h"
#include "net/rtmfp/base/RangeSet.h"
#include "net/rtmfp/base/RefObject.h"
#include "net/rtmfp/base/Timer.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>

namespace coreplayer::rtmfp {

class PeerSession;
class PacketWriter;

// Time limits of one message, in ms; -2 is no limit. A message not started
// within startWithin, or not finished within finishWithin of its first
// sending (-1: never sent again), is abandoned.
struct MessageOptions {
    int32_t startWithin = -2;
    int32_t finishWithin = -2;
    bool abandoned = false;
};

struct SendFragment {
    Bytes data;
    uint64_t sequence = 0;
    uint8_t chunkFlags = 0; // 0x01 final, 0x02 abandoned, 0x30 fragment control
    uint64_t sentInPacket = 0;
    uint32_t nackCount = 0;
    uint32_t transmissions = 0;
    uint32_t chunkLength = 0;
    uint32_t dataLength = 0;
    bool inFlight = false;
    class RtmfpSendFlow* flow = nullptr;
    std::list<SendFragment*>::iterator outstanding;
    std::shared_ptr<MessageOptions> options; // none: fully reliable
    uint32_t queuedAt = 0;
    uint32_t firstSentAt = 0;
};

class RtmfpSendFlow : public RefObject {
public:
    static constexpr size_t kFragmentSize = 1164;
    RtmfpSendFlow(PeerSession& session, uint32_t id, const Bytes& signature, uint32_t priority,
                  uint64_t returnFlowId, bool hasReturnFlow);
    ~RtmfpSendFlow() override;

    uint32_t flowId() const { return id_; }
    // The session that carries the flow.
    PeerSession& session() const { return session_; }
    bool isOpen() const { return open_; }
    // The session now reaches its far end elsewhere: an open flow tells its
    // owner.
    void sessionAddressChanged();
    // Queues one message; 0 when closed or the session is not open.
    bool write(const uint8_t* data, size_t length, const MessageOptions* limits = nullptr);
    void close();
    size_t queuedBytes() const { return queuedBytes_; }
    bool idle() const { return queue_.empty(); }
    uint32_t priority() const { return priority_; }
    // Acknowledged bytes and fragments, and fragments given up.
    // 0 while it holds data none of which was acknowledged in the meter's
    // current window, else 1.
    double baseDeliveryRatio() const;
    // Statistics at the instance's time: bytes per second over the
    // meter's window (5 s unless set), the smoothed share of data that
    // arrived, and the bytes counted over the flow's life.
    double throughput() const;
    double smoothedDeliveryRatio() const;
    uint64_t totalBytes() const { return stats_.totalBytes(); }
    void setMeterWindow(uint32_t ms) { stats_.setMeterWindow(ms); }
    uint32_t meterWindow() const { return stats_.meterWindow(); }

private:
    friend class PeerSession;
    // 0 nothing to send, 1 no room in this packet, 2 wrote.
    int writeFlowPacket(PacketWriter& w, uint32_t now, uint64_t packetNumber);
    // Returns false when the chunk is to be refused.
    bool onAcknowledgement(uint64_t blocks, uint64_t cumulative, const RangeSet& extra, uint64_t& highestPacket);
    void onLost(SendFragment* f);
    // The far end refused the flow: it fails once, and what it still holds
    // goes out as abandon markers only, whatever the far end's window.
    void onException(uint64_t code);
    static bool expired(const SendFragment* f, uint32_t now);
    bool writeFragment(PacketWriter& w, SendFragment* f, bool continuation, bool& optionsWritten,
                       uint64_t packetNumber, uint32_t now);
    void dropAll();
    static void lingerTimer(Timer*, uint32_t, void*);
    static void probeTimer(Timer*, uint32_t, void*);

    PeerSession& session_;
    uint32_t id_;
    Bytes options_;
    uint32_t priority_;
    uint64_t nextSequence_ = 1;
    uint64_t forwardSequence_ = 0;
    uint32_t farWindow_ = 0x10000;
    uint32_t bytesInFlight_ = 0;
    size_t queuedBytes_ = 0;
    bool open_ = true;
    bool excepted_ = false;
    std::deque<SendFragment*> queue_;
    // A closed flow keeps its ID this long after its queue emptied, so the
    // far end never takes a new flow for the finished one.
    Timer* linger_ = nullptr;
    // Buffer probes while the far end's window is shut.
    Timer* probe_ = nullptr;
    uint32_t probeIntervalMs_ = 1000;
    FlowStatistics stats_;
    void countAbandoned(SendFragment* f);
};

class RtmfpRecvFlow : public RefObject {
public:
    // Limits against a far end that sends without end: data more than
    // kWindowSlack past the granted window is not taken (the sender keeps it
    // and sends it again; a sender that keeps to the advertised whole blocks
    // never gets there), and a flow holds at most this many separate ranges
    // of received numbers.
    static constexpr size_t kWindowSlack = 65536;
    static constexpr int32_t kMaxReceivedRanges = 4096;
    // Receive flows one session keeps at most; more are refused.
    static constexpr size_t kMaxFlowsPerSession = 1024;

    RtmfpRecvFlow(PeerSession& session, uint64_t id);
    ~RtmfpRecvFlow() override {
        TimerList::cancel(remove_);
        TimerList::cancel(report_);
    }
    // Received fragment bytes, one delivery each; numbers the sender
    // skipped count as abandoned.
    // Statistics at the instance's time: bytes per second over the
    // meter's window (5 s unless set), the smoothed share of data that
    // arrived, and the bytes counted over the flow's life.
    double throughput() const;
    double smoothedDeliveryRatio() const;
    uint64_t totalBytes() const { return stats_.totalBytes(); }
    void setMeterWindow(uint32_t ms) { stats_.setMeterWindow(ms); }
    uint32_t meterWindow() const { return stats_.meterWindow(); }

    uint64_t flowId() const { return id_; }
    // The session that carries the flow.
    PeerSession& session() const { return session_; }
    const Bytes& signature() const { return signature_; }
    // The decoded signature.
    const FlowMetadata* metadata() const { return metadata_.get(); }
    RtmfpSendFlow* returnFlow() const { return returnFlow_; }
    bool isOpen() const { return open_; }
    // The session now reaches its far end elsewhere: an open flow tells its
    // owner.
    void sessionAddressChanged();
    bool complete() const { return complete_; }
    // Only while waiting for acceptance (inside the listener's onNewFlow).
    // Delivery mode 0 in sequence order (the default), 1 each message once
    // complete, 2 paused.
    bool accept(uint32_t receiveWindow, int deliveryMode = 0);
    size_t pendingMessagesBytes() const { return stored_; }
    void reject();
    bool setDeliveryMode(int mode);
    int deliveryMode() const { return mode_; }
    size_t storedBytes() const { return stored_; }

private:
    friend class PeerSession;
    struct Fragment {
        Bytes data;
        uint8_t flags = 0; // 0x01 final, 0x02 begins, 0x04 ends, 0x10 abandoned
    };
    bool onUserData(const uint8_t* data, size_t length, uint8_t chunkFlags, uint64_t sequence, uint64_t forward);
    void deliver();
    void endIfFinished();
    bool writeAck(PacketWriter& w);
    void addStored(int64_t delta);
    static void removeTimer(Timer*, uint32_t, void*);
    static void reportTimer(Timer*, uint32_t, void*);

    PeerSession& session_;
    uint64_t id_;
    Bytes signature_;
    Ref<FlowMetadata> metadata_;
    RtmfpSendFlow* returnFlow_ = nullptr;
    bool waiting_ = true;
    bool open_ = false;
    bool closedHere_ = false;
    bool finalSeen_ = false;
    bool complete_ = false;
    uint64_t cumulative_ = 0;
    uint64_t finalSequence_ = 0;
    RangeSet received_;
    std::map<uint64_t, Fragment> reassembly_;
    size_t stored_ = 0;
    uint32_t window_ = 0;
    int mode_ = 0;
    Timer* remove_ = nullptr; // a complete flow leaves its session 120 s later
    // A flow refused after it was taken tells the sender on its own, every
    // 2 x ERTO, until the sender sends again (then every acknowledgement
    // carries it) or the flow completes.
    Timer* report_ = nullptr;
    bool farStillSends_ = false;
    FlowStatistics stats_;
};

} // namespace coreplayer::rtmfp
