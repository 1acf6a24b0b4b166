# Movies that talk RTMFP to the rendezvous server of tests/net/rtmfp and to
# each other on loopback. Each test runs one to three movies of peers/ at
# once through tests/net/rtmfp/run_rtmfp_movies.py, beside a file
# "rtmfp-port.txt" holding the server's UDP port, and compares each movie's
# trace with its <Name>.trace; a <Name>.qzs.cfg beside it is the movie's
# system configuration file. A first line "// qel: <options>" of a movie
# gives its player more options.

# More sources of the movie may follow the name.
function(qel_rtmfp_movie name)
  set(id content_rtmfp_${name})
  set(more)
  foreach(extra IN LISTS ARGN)
    list(APPEND more ${CMAKE_CURRENT_LIST_DIR}/peers/${extra}.as)
  endforeach()
  qel_abc_block(NAME ${id}
    SOURCES ${more} ${CMAKE_CURRENT_LIST_DIR}/peers/${name}.as
    OUTPUT content/rtmfp/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmfp/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
endfunction()

# One test: the movies named, run together by `runner` (a script of
# tests/net/rtmfp, given the options `options` first).
function(qel_rtmfp_test_with runner options test)
  set(movies)
  foreach(name IN LISTS ARGN)
    list(APPEND movies ${CMAKE_CURRENT_BINARY_DIR}/content/rtmfp/${name}.swf
                       ${CMAKE_CURRENT_LIST_DIR}/peers/${name}.trace)
  endforeach()
  add_test(NAME content.rtmfp.${test}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmfp/${runner} ${options}
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmfp/${test}.out ${movies})
  set_tests_properties(content.rtmfp.${test} PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77
                       ENVIRONMENT QELPACK=$<TARGET_FILE:qelpack>)
endfunction()

function(qel_rtmfp_test test)
  qel_rtmfp_test_with(run_rtmfp_movies.py "" ${test} ${ARGN})
endfunction()

# Movies run in network namespaces of their own that reach the rendezvous
# server and a TURN relay but not each other (skipped where no namespaces
# can be made). With the option --coturn the relay is coturn.
function(qel_rtmfp_relay_test test options)
  qel_rtmfp_test_with(run_rtmfp_relay.py "${options}" ${test} ${ARGN})
endfunction()

find_package(Python3 COMPONENTS Interpreter)
foreach(name RtmfpConnection RtmfpPublisher RtmfpSubscriber RtmfpFanoutPublisher RtmfpFanoutSubscriber
             RtmfpLatePublisher RtmfpLateSubscriber RtmfpStreamRules RtmfpServerStream
             RtmfpGroupMember RtmfpGroupRules RtmfpGroupPair RtmfpGroupTrio RtmfpGroupMulticast
             RtmfpMicPublisher RtmfpMicSubscriber RtmfpRelayPublisher RtmfpRelaySubscriber RtmfpRelayCoturn
             RtmfpGroupDropped RtmfpGroupKeeper RtmfpGroupStreamPublisher RtmfpGroupStreamSubscriber
             RtmfpGroupStreamRules RtmfpNetworkChange RtmfpServerMoves RtmfpGroupEstimate)
  qel_rtmfp_movie(${name})
endforeach()
qel_rtmfp_movie(RtmfpGroupSeeder RtmfpGroupMember)
qel_rtmfp_movie(RtmfpGroupPairB RtmfpGroupPair)
qel_rtmfp_movie(RtmfpGroupCoverage)
qel_rtmfp_movie(RtmfpGroupCoverageB RtmfpGroupCoverage)
qel_rtmfp_movie(RtmfpGroupRefusals)
qel_rtmfp_movie(RtmfpGroupRefusalsB RtmfpGroupRefusals)
qel_rtmfp_movie(RtmfpGroupTrioJoiner RtmfpGroupTrio)
qel_rtmfp_movie(RtmfpPeerToPeerOff)
qel_rtmfp_movie(RtmfpGroupHolder)
qel_rtmfp_movie(RtmfpGroupRequester RtmfpGroupHolder)
qel_rtmfp_movie(RtmfpPeerToPeerOn RtmfpPeerToPeerOff)
# The script partners of the legacy classes' test (tests/media/legacy_rtmfp_test.cpp):
# one speaking AMF0, one AMF3.
qel_rtmfp_movie(RtmfpLegacyPartner)
qel_rtmfp_movie(RtmfpLegacyAmf3Partner)
qel_rtmfp_test(Connection RtmfpConnection)
# The same with a server whose cookies last a second: the first handshake
# carries a stale cookie and must be rebuilt after the cookie change.
qel_rtmfp_test_with(run_rtmfp_movies.py --cookie-change CookieChange RtmfpConnection)
# The same with a server whose flows' first fragments are overtaken by
# their second: the flows open once the first comes, nothing is lost.
qel_rtmfp_test_with(run_rtmfp_movies.py --late-first-fragment LateFirstFragment RtmfpConnection)
# Peers of the server that open a session back to the player while its own
# handshake runs: the end whose certificate sorts higher answers, the other
# attempt is dropped, and a stream plays over the one session pair left
# (both ways round; the peers check the tie-break on the wire).
qel_rtmfp_movie(RtmfpSimultaneousOpen)
qel_rtmfp_test(SimultaneousOpen RtmfpSimultaneousOpen)
qel_rtmfp_test(DirectStreams RtmfpPublisher RtmfpSubscriber)
# The same through a server that passes the subscriber's hello on to the
# publisher, which answers it at the subscriber's address.
qel_rtmfp_test_with(run_rtmfp_movies.py --forward-hellos ForwardedHellos RtmfpPublisher RtmfpSubscriber)
# Three instances: one publisher, two subscribers of the same movie.
qel_rtmfp_test(Fanout RtmfpFanoutPublisher RtmfpFanoutSubscriber RtmfpFanoutSubscriber)
# A subscriber that asks for a name before it is published, and
# unpublishing and publishing again.
qel_rtmfp_test(LatePublish RtmfpLatePublisher RtmfpLateSubscriber)
qel_rtmfp_test(StreamRules RtmfpStreamRules)
# The server's address changes under a connection: the session follows it
# once a probe of the new address is answered from there.
qel_rtmfp_test(ServerMoves RtmfpServerMoves)
# A stream of a peer nobody knows, closed while its session still says
# hello: the hellos stop with the close.
qel_rtmfp_movie(RtmfpAbsentPeer)
qel_rtmfp_test(AbsentPeer RtmfpAbsentPeer)
# A direct publisher of the tone microphone and the pattern camera ("// qel:
# --mic tone:440 --camera pattern"), played by peer ID: sound and pictures
# arrive; it stops and starts sending sound to a subscriber that asks with
# receiveAudio.
qel_rtmfp_test(ReceiveAudio RtmfpMicPublisher RtmfpMicSubscriber)
qel_rtmfp_test(ServerStream RtmfpServerStream)
# A stream that publishes sound and sends data between: its flows meet at a
# barrier where it turns from one to the other (the server checks them).
qel_rtmfp_movie(RtmfpFlowBarriers)
qel_rtmfp_test(FlowBarriers RtmfpFlowBarriers)
# The same stream stops its sound after the data and starts pictures: the
# first picture opens the third flow behind one barrier, not two.
qel_rtmfp_movie(RtmfpFlowBarriersVideo)
qel_rtmfp_test(FlowBarriersVideo RtmfpFlowBarriersVideo)
# The receiving side: a server stream's two flows held at its barriers,
# one of them named twice.
qel_rtmfp_movie(RtmfpServerBarriers)
qel_rtmfp_test(ServerBarriers RtmfpServerBarriers)
# A direct stream that turns from sound to data and back a hundred times:
# its data messages reach the subscriber in order, beside the sound.
qel_rtmfp_movie(RtmfpSwitchPublisher)
qel_rtmfp_movie(RtmfpSwitchSubscriber)
qel_rtmfp_test(SoundAndDataSwitches RtmfpSwitchPublisher RtmfpSwitchSubscriber)
# Four members of one group, introduced by the server: posting reaches each
# other member once, routing reaches each neighbour, objects 0 to 99
# replicate from the seeder to every member.
qel_rtmfp_test(Group RtmfpGroupSeeder RtmfpGroupMember RtmfpGroupMember RtmfpGroupMember)
qel_rtmfp_test(GroupRules RtmfpGroupRules)
# Groups without a specifier, whose join failed, and after their close.
qel_rtmfp_movie(RtmfpGroupEdges)
qel_rtmfp_test(GroupEdges RtmfpGroupEdges)
# Two members that name each other with addNeighbor at once; the first
# closes its group and the second sees its neighbour go.
qel_rtmfp_test(GroupPair RtmfpGroupPair RtmfpGroupPairB)
# Local coverage of two members as their receive modes change and as one
# leaves: notices only when the coverage changes.
qel_rtmfp_test(GroupCoverage RtmfpGroupCoverage RtmfpGroupCoverageB)
# A holder that refuses every request for a while: its neighbour's
# requests stop after three refusals and come again a round later.
qel_rtmfp_test(GroupRefusals RtmfpGroupRefusals RtmfpGroupRefusalsB)
# A member lets go of its group without closing it: once collected, the
# group is left and its neighbour sees it go.
qel_rtmfp_test(GroupDropped RtmfpGroupDropped RtmfpGroupKeeper)
# A holder leaves its group right after it wrote what its neighbour asked
# for: the objects on the way when the link closes still arrive.
qel_rtmfp_movie(RtmfpGroupLeaver)
qel_rtmfp_movie(RtmfpGroupLeaverB RtmfpGroupLeaver)
qel_rtmfp_test(GroupLeaver RtmfpGroupLeaver RtmfpGroupLeaverB)
# Members that know only one other learn the rest from its peer lists.
qel_rtmfp_test(GroupTrio RtmfpGroupTrio RtmfpGroupTrioJoiner RtmfpGroupTrioJoiner)
# Groups on a player whose system configuration switches peer-to-peer
# networking off (RtmfpPeerToPeerOff.qzs.cfg), beside the same steps with
# it on: no error, no connect status, no join.
qel_rtmfp_test(PeerToPeerOff RtmfpPeerToPeerOff RtmfpPeerToPeerOn)
# One holder and five requesters: the holder takes the requests of four
# at a time, and each round of 10 s lets one that waited in.
qel_rtmfp_test(GroupUnchoke RtmfpGroupHolder RtmfpGroupRequester RtmfpGroupRequester RtmfpGroupRequester
               RtmfpGroupRequester RtmfpGroupRequester)
# Four members of a serverless group find each other by IP multicast: posts
# reach each other member once, objects 0 to 99 replicate to every member.
qel_rtmfp_test(GroupMulticast RtmfpGroupMulticast RtmfpGroupMulticast RtmfpGroupMulticast RtmfpGroupMulticast)
# Five members found by IP multicast: the member estimate of one with four
# neighbours, to all its digits.
qel_rtmfp_test(GroupEstimate RtmfpGroupEstimate RtmfpGroupEstimate RtmfpGroupEstimate RtmfpGroupEstimate
               RtmfpGroupEstimate)
# Groups closed before the connection's next pump: closed, and never said
# to have joined after that.
qel_rtmfp_movie(RtmfpGroupClosedAtOnce)
qel_rtmfp_test(GroupClosedAtOnce RtmfpGroupClosedAtOnce)
# Groups once closed, and once their connection closed (in the order
# they were made, inside a group's status handler too).
qel_rtmfp_movie(RtmfpGroupAfterClose)
qel_rtmfp_test(GroupAfterClose RtmfpGroupAfterClose)
# The server ends a member's session: the group goes with its connection.
qel_rtmfp_movie(RtmfpGroupServerGone)
qel_rtmfp_test(GroupServerGone RtmfpGroupServerGone)
# A member hint opens no link by itself; the group's topology links to the
# member at its first look, 15 s after the join.
qel_rtmfp_movie(RtmfpGroupHint)
qel_rtmfp_movie(RtmfpGroupHintB RtmfpGroupHint)
qel_rtmfp_test(GroupHint RtmfpGroupHint RtmfpGroupHintB)
# Twenty-four members of a serverless group found by IP multicast: each
# links to its nearest on the ring and a few more, not to every member, and
# posts reach every member once.
qel_rtmfp_movie(RtmfpGroupLarge)
qel_rtmfp_test(GroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge
               RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge
               RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge
               RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge RtmfpGroupLarge
               RtmfpGroupLarge)
# Eight members post through a relay that loses 5 % of the datagrams
# between them and reorders all: every post reaches every other member once
# (the delivery times go to GroupLossy.out/delivery.txt).
qel_rtmfp_movie(RtmfpGroupLossy)
qel_rtmfp_test_with(run_rtmfp_lossy.py "" GroupLossy RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy
                    RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy)
set_tests_properties(content.rtmfp.GroupLossy PROPERTIES TIMEOUT 180)
# The same while the relay maps every member anew as the first post arrives
# (so during the posts): the sessions between members follow their far ends
# to the new addresses once probed there, and every post still arrives.
qel_rtmfp_test_with(run_rtmfp_lossy.py --remap GroupLossyMoves RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy
                    RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy RtmfpGroupLossy)
set_tests_properties(content.rtmfp.GroupLossyMoves PROPERTIES TIMEOUT 180)
# The direct streams of DirectStreams through the same relay.
qel_rtmfp_test_with(run_rtmfp_lossy.py "" LossyDirectStreams RtmfpPublisher RtmfpSubscriber)
# A multicast stream in a serverless group of four found by IP multicast:
# one member publishes it, three play it (publish and unpublish notices,
# whole messages in order, the publisher's settings, statistics).
qel_rtmfp_test(GroupStream RtmfpGroupStreamPublisher RtmfpGroupStreamSubscriber RtmfpGroupStreamSubscriber
               RtmfpGroupStreamSubscriber)
# Multicast streams alone: joins that fail, names refused, groups without
# multicast, the settings' conversions.
qel_rtmfp_test(GroupStreamRules RtmfpGroupStreamRules)
# Two players whose direct path is refused: the session and the stream go
# through the TURN relay each allocates (allocated, relayed addresses told
# to the server, released at close).
qel_rtmfp_relay_test(Relay "" RtmfpRelayPublisher RtmfpRelaySubscriber)
# A player allocates its relay on coturn, tells the server the relayed
# address and releases the allocation at close.
qel_rtmfp_relay_test(RelayCoturn --coturn RtmfpRelayCoturn)
# A player in a network namespace of its own gets a new address while it is
# connected: NetConnection.Connect.NetworkChange, and the server is told the
# new addresses.
qel_rtmfp_test_with(run_rtmfp_netchange.py "" NetworkChange RtmfpNetworkChange)
# A server feeds a multicast stream into a group ("FD" data flow): a member
# plays it with no publisher in the group, asks the server for the fragment
# it left out ("FC" reply flow), refuses one it holds and reports its
# statistics.
qel_rtmfp_movie(RtmfpServerFeed)
qel_rtmfp_test(ServerFeed RtmfpServerFeed)
# Two members fed by the server, both without one fragment: the one the
# server tells of it asks the server (its neighbour lacks it), the other
# fetches it from its neighbour.
qel_rtmfp_movie(RtmfpServerFeedPair RtmfpServerFeed)
qel_rtmfp_movie(RtmfpServerFeedPairB RtmfpServerFeed RtmfpServerFeedPair)
qel_rtmfp_test(ServerFeedPair RtmfpServerFeedPair RtmfpServerFeedPairB)
# Two members of a group, each on an IP-multicast address of its own: a
# test peer hears the second's announcements and passes it on to the first
# as a member update (a hint, reached through the server), and the first
# links to it at its topology's first look.
qel_rtmfp_movie(RtmfpGroupUpdates)
qel_rtmfp_movie(RtmfpGroupUpdatesB RtmfpGroupUpdates)
qel_rtmfp_test_with(run_rtmfp_movies.py
                    "--peer;group_update_peer.py,updates,239.254.52.12:30612,239.254.52.11:30611"
                    GroupUpdates RtmfpGroupUpdates RtmfpGroupUpdatesB)
# A member plays a multicast stream that a test peer publishes by IP
# multicast alone: it learns of the group's streams from the keys the
# peer's datagrams name (16 at most) and takes the fragments that follow.
qel_rtmfp_movie(RtmfpGroupKeyStream)
qel_rtmfp_test_with(run_rtmfp_movies.py "--peer;group_stream_peer.py,key stream,239.254.52.21:30621"
                    GroupKeyStream RtmfpGroupKeyStream)
qel_rtmfp_movie(RtmfpGroupKeyReturns)
qel_rtmfp_test_with(run_rtmfp_movies.py "--peer;group_stream_peer.py,key returns,239.254.52.22:30622,returns"
                    GroupKeyReturns RtmfpGroupKeyReturns)
# The same peer publishes "live" on one IP-multicast address; one member
# hears it there and links to a member on another address, which hears no
# datagram of it: the first relays the stream it knows by the key alone,
# and the second plays every message once, in order.
qel_rtmfp_movie(RtmfpGroupKeyRelay)
qel_rtmfp_movie(RtmfpGroupKeyRelayB RtmfpGroupKeyRelay)
qel_rtmfp_test_with(run_rtmfp_movies.py "--peer;group_stream_peer.py,key relay,239.254.52.23:30623,relay"
                    GroupKeyRelay RtmfpGroupKeyRelay RtmfpGroupKeyRelayB)
# Two members publish a multicast stream of one name at once, each stream's
# fragments going out on the group's IP-multicast address too: the member
# that plays the name gets one publisher's messages, none of the other's.
qel_rtmfp_movie(RtmfpGroupTwinPublisher)
qel_rtmfp_movie(RtmfpGroupTwinPlayer)
qel_rtmfp_test(GroupTwinPublishers RtmfpGroupTwinPublisher RtmfpGroupTwinPublisher RtmfpGroupTwinPlayer)
# A member publishes "live", unpublishes and publishes it again; the other
# members hear it only by IP multicast (a test peer carries its datagrams
# to their address without its announcements, so none links to it). One of
# them hears those datagrams and relays the stream to the other, which
# hears none: both play each run's messages once, in order.
qel_rtmfp_movie(RtmfpGroupBridgedPublisher)
qel_rtmfp_movie(RtmfpGroupBridgedPlayer)
qel_rtmfp_movie(RtmfpGroupBridgedPlayerB RtmfpGroupBridgedPlayer)
qel_rtmfp_test_with(run_rtmfp_movies.py
                    "--peer;group_bridge_peer.py,bridged stream,239.254.52.26:30626,239.254.52.27:30627"
                    GroupBridged RtmfpGroupBridgedPublisher RtmfpGroupBridgedPlayer RtmfpGroupBridgedPlayerB)
# Two members publish 33 multicast streams each, then name a third as their
# neighbour: a member knows at most 64 streams, so the third is told of 64
# of the 66 names and each publisher of 31 of the other's; a stream it
# knows plays, one past the bound brings nothing.
qel_rtmfp_movie(RtmfpGroupStreamBound)
qel_rtmfp_movie(RtmfpGroupStreamBoundPublisher)
qel_rtmfp_test(GroupStreamBound RtmfpGroupStreamBound RtmfpGroupStreamBoundPublisher RtmfpGroupStreamBoundPublisher)
# Two members of a serverless group, one multicast stream each: a publish
# while the stream plays, and a play while it publishes, close it first
# (its counts start again, what it played is forgotten), then go on. The
# first is also the script partner of a legacy member (tests/media/
# legacy_rtmfp_test.cpp) that plays and then publishes.
qel_rtmfp_movie(RtmfpGroupSwitch)
qel_rtmfp_movie(RtmfpGroupSwitchB RtmfpGroupSwitch)
qel_rtmfp_test(GroupSwitch RtmfpGroupSwitch RtmfpGroupSwitchB)
# A member joins its group three times, with specifiers that differ only
# after the marker (one without the posting password): one group, each
# NetGroup told of the neighbour first, each hearing the posts; the one
# without the password cannot post.
qel_rtmfp_movie(RtmfpGroupHandles)
qel_rtmfp_movie(RtmfpGroupHandlesB RtmfpGroupHandles)
qel_rtmfp_test(GroupHandles RtmfpGroupHandles RtmfpGroupHandlesB)
# Object replication between two members: an object said to be had and
# then wanted is asked for, and so is one wanted again after it was had.
qel_rtmfp_movie(RtmfpGroupWants)
qel_rtmfp_movie(RtmfpGroupWantsB RtmfpGroupWants)
qel_rtmfp_test(GroupWants RtmfpGroupWants RtmfpGroupWantsB)
