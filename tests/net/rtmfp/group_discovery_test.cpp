// Members found by IP multicast: a member keeps a record of every member
// whose announcement it hears, whatever their peer IDs and however many
// there are. The first ten are introduced to be linked to; those after
// them, and those it leaves to open the link themselves, are member hints
// for its topology.
#include "net/rtmfp/Groups.h"
#include "rtmfp_test_support.h"

#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {

// A member on a medium that carries IP multicast only: its sessions lead
// nowhere, its announcements reach every member.
struct Announcer : InstanceHost, InstanceListener, GroupHost {
    uint32_t& clock;
    std::vector<Announcer*>& medium;
    EndpointAddress address;
    Ref<CryptoAdapter> crypto = Ref<CryptoAdapter>::adopt(new CryptoAdapter(CryptoAdapter::kClient));
    FlowMetadataCodec codec{1};
    std::unique_ptr<RtmfpInstance> instance;
    std::unique_ptr<GroupManager> groups;

    Announcer(uint32_t& c, std::vector<Announcer*>& m, uint16_t port) : clock(c), medium(m) {
        testsupport::setV4(address, "10.1.0.1", port);
        instance = std::make_unique<RtmfpInstance>(*this, *this, *crypto, &codec);
        instance->addInterface();
        groups = std::make_unique<GroupManager>(*instance, *this, codec);
        medium.push_back(this);
    }
    ~Announcer() override {
        groups.reset();
        instance.reset();
    }
    uint32_t now() override { return clock; }
    void sendDatagram(const uint8_t*, size_t, const EndpointAddress&, int32_t) override {}
    void groupEvent(int32_t, const GroupEvent&) override {}
    PeerSession* sessionToPeer(const Bytes&, const std::vector<Ref<EndpointAddress>>&) override { return nullptr; }
    PeerSession* serverSession() override { return nullptr; }
    int32_t openMulticast(const MulticastAddressSpec&) override { return 7; }
    void sendMulticast(const uint8_t* b, size_t n, const MulticastAddressSpec&) override {
        for (Announcer* m : medium)
            m->groups->multicastDatagram(b, n, address, 7);
    }
    const Bytes& peerId() const { return crypto->ownIdentity().peerIdBytes(); }
    std::string peerIdText() const { return crypto->peerIdText(); }
};

TEST(GroupDiscovery, EveryMemberHeardByMulticastIsRecorded) {
    uint32_t clock = 1000;
    std::vector<Announcer*> medium;
    std::vector<std::unique_ptr<Announcer>> members;
    for (uint16_t i = 0; i < 14; ++i)
        members.push_back(std::make_unique<Announcer>(clock, medium, uint16_t(3000 + i)));
    // Posting, member updates, name "m"; after the marker 239.1.2.3:30000.
    const char* spec = "G:0103011b020e6d00070aef0102037530";
    std::vector<int32_t> handles;
    for (auto& m : members)
        handles.push_back(m->groups->join(spec));
    // The announcement bursts (the topology's first look comes at 15 s).
    for (int step = 0; step < 100; ++step) {
        clock += 50;
        for (auto& m : members)
            m->instance->runTimers();
    }
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i]->groups->peerRecordCount(handles[i]), members.size() - 1) << "member " << i;
        size_t linked = 0, hints = 0;
        for (size_t j = 0; j < members.size(); ++j) {
            PeerRecordInfo r;
            if (j == i || !members[i]->groups->peerRecord(handles[i], members[j]->peerIdText(), r))
                continue;
            EXPECT_EQ(r.addresses, 1u) << "the address the announcement came from";
            (r.flags & 8 ? hints : linked) += 1;
            // A member with a lower peer ID opens the link itself.
            if (members[j]->peerId() < members[i]->peerId()) EXPECT_TRUE(r.flags & 8);
        }
        EXPECT_LE(linked, 10u);
        EXPECT_EQ(linked + hints, members.size() - 1);
    }
}

} // namespace
