#pragma once
// The RTMFP side of one NetConnection: an RtmfpInstance with its UDP
// sockets, run on a network thread of its own, that carries the
// connection's messages (the RTMP message records of the script class) on
// flows to the server and to far peers. The player's thread hands it work as
// jobs and synchronous calls; what arrives waits here until the player's
// thread polls.
#include "api/media/RtmpService.h"
#include "net/NetworkInfo.h"
#include "net/UdpSocket.h"
#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/Flows.h"
#include "net/rtmfp/Groups.h"
#include "net/rtmfp/RtmfpInstance.h"
#include "net/rtmfp/TurnClient.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace coreplayer {

class RtmfpSession final : public rtmfp::InstanceHost,
                           public rtmfp::InstanceListener,
                           public rtmfp::GroupHost,
                           public rtmfp::TurnDelegate {
public:
    // Messages of this type on the poll list are not messages: payload 'N'
    // followed by the far peer ID is a peer asking to play (stream id: the
    // stream made for it), 'C' a peer stream whose flows all went, 'P' the
    // addresses to tell the server changed (text(4) has the new ones), 'R'
    // a multicast stream plays a stream of its group afresh.
    static constexpr uint8_t kPeerNotice = 0;
    // Peer stream ids are ours, far above what a server gives.
    static constexpr int32_t kFirstPeerStreamId = 0x1000000;
    // Receive window of every flow this side takes.
    static constexpr uint32_t kReceiveWindow = 0xFFFC00;

    RtmfpSession();
    ~RtmfpSession() override;
    RtmfpSession(const RtmfpSession&) = delete;
    RtmfpSession& operator=(const RtmfpSession&) = delete;

    // "rtmfp:" (an empty host) connects to no server: the connection is up at
    // once. False when the sockets cannot be opened or the host is unknown.
    // With a relay host, peer traffic may also go through a TURN relay
    // allocated there (port 3478).
    bool start(const std::string& host, int port, const std::string& uri, const std::string& relayHost = "");
    void send(const RtmpMessageRecord& message);
    // Starts closing the sessions without waiting; finished() once the
    // network thread ended.
    void requestStop();
    bool finished();
    // RtmpService::State; appends what arrived since the last poll.
    int poll(std::vector<RtmpMessageRecord>& received, std::vector<std::string>& statusCodes, std::string& reason);
    // 0 nearID, 1 farID, 2 nearNonce, 3 farNonce: of the connection (stream
    // 0) or of a peer stream; "" when there is none yet. 4: the addresses
    // the server is told ("setPeerInfo"), one a line: the interfaces', then
    // the relayed one.
    std::string text(int what, int32_t streamId);
    // Whether the stream's send flow of this kind (0 audio, 1 video, 2 data)
    // takes more: open in an open session with under 131072 bytes queued.
    // True while the stream has no such flow.
    bool streamWritable(int32_t streamId, int kind);
    // A stream that plays from the peer with this ID (64 hexadecimal
    // digits); 0 once the connection is gone. A group specifier ("G:...")
    // makes a multicast stream of that group instead, 0 when it cannot be
    // joined.
    int32_t openPeerStream(const std::string& farId);
    // The answer to a 'N' notice: the stream takes the peer's flow, or the
    // flow is refused.
    void bindPeer(int32_t streamId, bool accept);
    void closeStream(int32_t streamId);
    // The host's addresses changed: every open session pings its far end.
    void refreshAddresses();
    // The player saw the device's network change: the connection hears
    // "NetConnection.Connect.NetworkChange", the relay is allocated afresh
    // and the far ends and the server learn where this end is now.
    void networkChanged();
    // Bits 1 audio, 2 video, 4 data: the kinds a stream sends fully reliably
    // (all, until this is called).
    void setReliability(int32_t streamId, int bits);

    // Peer groups. A notice 'G' on the poll list (stream id: the group) is
    // a group event: see groupEvent for its bytes.
    // A group handle, or 0 when the specifier does not parse or the
    // connection is gone.
    int32_t joinGroup(const std::string& specifier);
    // One group operation by name (what RtmpService::groupCall lists).
    std::string groupCall(int32_t group, const std::string& op, const std::string& text, const std::string& text2,
                          double first, double second, const std::string& bytes);

private:
    struct Stream {
        int32_t id = 0;
        bool peer = false;                  // talks to a far peer, not the server
        rtmfp::Bytes farPeerId;             // the peer a playing stream opens flows to
        rtmfp::SessionUse farSession;       // its session, held while the stream lasts
        rtmfp::Ref<rtmfp::RtmfpSendFlow> flows[4];
        std::vector<rtmfp::Ref<rtmfp::RtmfpRecvFlow>> incoming;
        rtmfp::RtmfpRecvFlow* lastIncoming = nullptr;
        std::deque<RtmpMessageRecord> waiting; // until a flow can be opened
        bool closed = false;
        bool noticed = false;
        bool audioReliable = true, videoReliable = true, dataReliable = true;
        // The losses of the peer flow that brought the last sound and the
        // last pictures (1 - its delivery ratio).
        double audioLoss = 0, videoLoss = 0;
        rtmfp::Ref<rtmfp::FlowSyncTable> sync;
        // 1 data and commands, 2 sound and pictures: the kind of the last
        // message sent (0 before the first).
        int lastKindClass = 0;
        // A multicast stream: its own handle of the group, and the stream
        // it publishes or plays there (0 for none yet), with the settings
        // it gives a stream it publishes.
        int32_t groupHandle = 0;
        int32_t groupStream = 0;
        bool groupPublisher = false;
        rtmfp::StreamParameters groupParameters;
    };

    std::string flowFigures(const Stream& s) const;
    std::string streamCall(Stream& s, const std::string& op, const std::string& text, double first, double second);
    void leaveGroupStream(Stream& s);

    // InstanceHost
    uint32_t now() override;
    void sendDatagram(const uint8_t* bytes, size_t length, const rtmfp::EndpointAddress& to,
                      int32_t interfaceId) override;
    // Work the instance puts off: a job of the network thread's next turns.
    bool post(int32_t code, rtmfp::RefObject* item) override;
    // InstanceListener
    void onSessionOpened(rtmfp::PeerSession* session) override;
    void onSessionClosed(rtmfp::PeerSession* session) override;
    void onNewFlow(rtmfp::RtmfpRecvFlow* flow) override;
    void onMessage(rtmfp::RtmfpRecvFlow* flow, const uint8_t* bytes, size_t length) override;
    void onFlowClosed(rtmfp::RtmfpRecvFlow* flow, bool sessionGone) override;
    void onSendFlowFailed(rtmfp::RtmfpSendFlow* flow, uint64_t exceptionCode) override;

    // GroupHost
    void groupEvent(int32_t handle, const rtmfp::GroupEvent& event) override;
    rtmfp::PeerSession* sessionToPeer(const rtmfp::Bytes& peerId,
                                      const std::vector<rtmfp::Ref<rtmfp::EndpointAddress>>& addresses) override;
    rtmfp::PeerSession* serverSession() override { return server_.get(); }
    int32_t openMulticast(const rtmfp::MulticastAddressSpec& address) override;
    void closeMulticast(int32_t id) override;
    void sendMulticast(const uint8_t* bytes, size_t length, const rtmfp::MulticastAddressSpec& to) override;
    // The interface addresses of the sockets and the relayed one (the
    // network thread's).
    std::vector<rtmfp::Ref<rtmfp::EndpointAddress>> ownAddresses() override;

    // TurnDelegate: the relay socket towards the TURN server.
    void onAllocated(rtmfp::TurnClient& client, void* context) override;
    void onFailed(rtmfp::TurnClient& client, void* context) override;
    void sendToServer(rtmfp::TurnClient& client, void* context, const uint8_t* bytes, size_t length,
                      const rtmfp::EndpointAddress& server) override;
    bool startRelay(const std::string& relayHost);
    void openRelaySocket();
    void receiveRelay();
    // Peers learn the relayed address: sessions ping now, and the server
    // hears the new addresses 5 s later (one timer however often asked).
    void scheduleRelayRefresh();
    // The host's interfaces or addresses changed.
    void onNetworkChange();
    static void peerInfoTimerFired(rtmfp::Timer* timer, uint32_t now, void* user);

    std::string peerInfoAddresses();
    // The interface addresses on those ports that reach peers (no loopback
    // or link-local ones), then the relayed one.
    static std::vector<rtmfp::Ref<rtmfp::EndpointAddress>> reachableAddresses(const uint16_t ports[2],
                                                                              const rtmfp::EndpointAddress* relayed);
    void run();
    void post(std::function<void()> job);
    // Runs `job` on the network thread and waits for it; false when the
    // thread no longer runs.
    bool syncCall(const std::function<void()>& job);
    void receive(UdpSocket* socket, int32_t interfaceId);
    void receiveMulticast(int32_t id);
    void deliver(RtmpMessageRecord&& record);
    void notice(int32_t streamId, char kind, const std::string& text);
    void fail(const std::string& reason);

    void sendOnNetworkThread(RtmpMessageRecord message);
    bool writeMessage(Stream* stream, const RtmpMessageRecord& message);
    rtmfp::RtmfpSendFlow* flowFor(Stream* stream, int kind);
    void flushWaiting();
    // Tells the far end of a stream with two flows or more that they meet
    // here: a barrier on each of them (user control 0x22).
    void sendFlowSync(Stream& stream);
    void streamLost(Stream* stream);
    Stream* streamOf(const rtmfp::RtmfpRecvFlow* flow);
    rtmfp::PeerSession* sessionOf(const Stream* stream) const;
    static rtmfp::Bytes signature(uint32_t streamId);
    static std::string hex(const uint8_t* bytes, size_t length);

    // Shared with the player's thread (mutex_).
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    std::vector<RtmpMessageRecord> received_;
    std::vector<std::string> statusCodes_;
    int state_ = RtmpService::kConnecting;
    std::string reason_;
    bool running_ = false;
    int32_t nextPeerStreamId_ = kFirstPeerStreamId;

    // Network thread only.
    std::thread thread_;
    WakePipe jobPipe_, stopPipe_;
    UdpSocket ipv4_, ipv6_;
    SocketWaitNode ipv4Node_, ipv6Node_;
    SocketWaitSet waitSet_;
    int32_t ipv4Interface_ = -1, ipv6Interface_ = -1;
    uint64_t started_ = 0;
    uint32_t lastTick_ = 0;
    bool serverless_ = false;
    bool stopping_ = false;
    rtmfp::Ref<rtmfp::CryptoAdapter> crypto_;
    rtmfp::FlowMetadataCodec codec_{1};
    std::unique_ptr<rtmfp::RtmfpInstance> instance_;
    std::unique_ptr<rtmfp::GroupManager> groups_;
    // The TURN relay (with a relay host only): its server's addresses (the
    // current one first tried, the others in turn after a failure), the
    // socket towards it and the instance's interface for relayed traffic.
    rtmfp::Ref<rtmfp::TurnClient> turn_;
    std::vector<rtmfp::Ref<rtmfp::EndpointAddress>> relayServers_;
    size_t relayCurrent_ = 0;
    UdpSocket relaySocket_;
    SocketWaitNode relayNode_;
    int32_t relayInterface_ = -1;
    bool relayReady_ = false; // a relay was allocated at least once
    bool connected_ = false;  // the server's session opened (or serverless)
    rtmfp::Timer* peerInfoTimer_ = nullptr;
    // Sockets on groups' IP-multicast addresses, by id (from 4).
    struct MulticastSocket {
        UdpSocket socket;
        SocketWaitNode node;
    };
    std::map<int32_t, std::unique_ptr<MulticastSocket>> multicastSockets_;
    int32_t nextMulticastId_ = 4;
    rtmfp::Bytes serverEpd_;
    std::vector<rtmfp::Ref<rtmfp::EndpointAddress>> serverAddresses_;
    rtmfp::Ref<rtmfp::PeerSession> server_;
    rtmfp::Ref<rtmfp::RtmfpSendFlow> serverFlow_;
    rtmfp::Ref<rtmfp::RtmfpRecvFlow> serverControlFlow_;
    uint32_t serverKeepaliveMs_ = 90000;
    uint32_t nextSyncId_ = 0; // the last barrier of the connection's streams
    std::deque<RtmpMessageRecord> serverWaiting_;
    std::map<int32_t, Stream> streams_;
    // The stream each multicast stream's group handle belongs to.
    std::map<int32_t, int32_t> groupStreams_;
    // The stream each flow belongs to (0 for the connection's own flows).
    std::map<const rtmfp::RtmfpSendFlow*, int32_t> sendOwner_;
    std::map<const rtmfp::RtmfpRecvFlow*, int32_t> recvOwner_;
    // Incoming peer flows the player's thread has not answered yet.
    std::map<int32_t, rtmfp::Ref<rtmfp::RtmfpRecvFlow>> pendingPeers_;
};

} // namespace coreplayer
