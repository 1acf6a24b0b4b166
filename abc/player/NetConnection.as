// A two-way link to a media server over RTMP, to a remoting gateway over
// HTTP, or, after connect(null), the local connection of progressive
// playback. The RTMP connection itself
// (handshake, chunk streams, control messages) is native; commands, call
// answers, server calls and status events are coded here as AMF0 values (AMF3
// inside marker 17 for connections of object encoding 3). The connection is
// polled once per timer phase.
package tevix.net {

import tevix.errors.IOError;
import tevix.events.AsyncErrorEvent;
import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.display.LoaderInfo;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.system.Capabilities;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.Timer;
import tevix.utils.getTimer;

use namespace player_internal;
use namespace AS3;

[native("net_rtmpOpen")]
internal native function rtmpOpen(host:String, port:int, scheme:int, contentType:String, proxyType:String):int;
[native("net_rtmpRoute")]
internal native function rtmpRoute(id:int):int;
[native("net_rtmpSend")]
internal native function rtmpSend(id:int, type:int, streamId:int, timestamp:Number, payload:ByteArray):void;
[native("net_rtmpPoll")]
internal native function rtmpPoll(id:int, into:ByteArray):Array;
// A remoting value in AMF0, arrays whose keys are all indexes written as
// strict arrays at any depth (inside objects too).
[native("net_amf0WriteStrict")]
internal native function amf0WriteStrict(into:ByteArray, value:*):void;
// The values of one command message with one reference table (AMF3 behind
// marker 17 with `amf3`), written at the end of `into`; read from the
// position of `from` onto `out`, at most `max` (an error leaves the values
// read before it).
[native("net_amfWriteValues")]
internal native function amfWriteValues(into:ByteArray, values:Array, amf3:Boolean):void;
[native("net_amfReadValues")]
internal native function amfReadValues(from:ByteArray, out:Array, max:int):void;
[native("net_rtmpClose")]
internal native function rtmpClose(id:int):void;
[native("net_rtmpFlush")]
internal native function rtmpFlush(id:int):void;
[native("net_rtmpResolve")]
internal native function rtmpResolve(uri:String):String;
// RTMFP: identities (0 nearID, 1 farID, 2 nearNonce, 3 farNonce) of the
// connection (stream 0) or of a peer stream, and the peer streams.
[native("net_rtmfpText")]
internal native function rtmfpText(id:int, what:int, streamId:int):String;
[native("net_rtmfpPeerStream")]
internal native function rtmfpPeerStream(id:int, farId:String):int;
[native("net_rtmfpBindPeer")]
internal native function rtmfpBindPeer(id:int, streamId:int, accept:Boolean):void;
[native("net_rtmfpCloseStream")]
internal native function rtmfpCloseStream(id:int, streamId:int):void;
[native("net_rtmfpRefreshAddresses")]
internal native function rtmfpRefreshAddresses(id:int):void;
[native("net_rtmfpJoinGroup")]
internal native function rtmfpJoinGroup(id:int, specifier:String):int;
[native("net_rtmfpGroupCall")]
internal native function rtmfpGroupCall(id:int, group:int, op:String, text:String, text2:String, first:Number,
                                        second:Number, bytes:ByteArray):String;
[native("net_rtmfpReliability")]
internal native function rtmfpReliability(id:int, streamId:int, bits:int):void;

public class NetConnection extends EventDispatcher {
    private static var s_defaultObjectEncoding:uint = 3;

    private var m_objectEncoding:uint;
    private var m_client:Object = null;
    private var m_proxyType:String = "none";
    private var m_maxPeerConnections:uint = 8;
    private var m_httpIdleTimeout:Number = 0;
    private var m_uri:String = null;
    private var m_connected:Boolean = false;
    private var m_local:Boolean = false;
    private var m_id:int = 0;
    private var m_poll:Timer = null;
    private var m_posting:Boolean = false;
    private var m_nextTransactionId:int = 1;
    private var m_responders:Object = null;
    private var m_capabilities:int = 0;
    private var m_protocol:String = "rtmp";
    // How the transport got through: the route kind (1 HTTP tunnel, 2 HTTPS
    // tunnel, 3 a proxy's CONNECT tunnel) and 4 for TLS.
    private var m_route:int = 0;
    private var m_contentType:String = "application/x-tcs";
    // The streams made on this connection, each with the order of its
    // making: they end with it. Held weakly, so that a stream script no
    // longer reaches is collected (and its server stream deleted); peer
    // streams and direct publishers live with their peers and are also held
    // in m_heldStreams.
    // These lists and tables, and those of groups, calls and remoting
    // below, are made when first needed and dropped when the connection
    // ends (null stands for empty): a connection that never uses them
    // carries none, and its close makes none.
    private var m_streams:Dictionary = null;
    private var m_streamsMade:int = 0;
    private var m_heldStreams:Array = null;
    // By stream id: a peer's stream itself, a server's stream in a weak
    // Dictionary of its own (see streamOf).
    private var m_streamsById:Object = null;
    // The remote shared objects connected through this connection.
    private var m_sharedObjects:Array = null;
    // Every connection of the player, held weakly, in the order they were
    // made, with the code that made each (NetMonitor lists their streams).
    private static var s_connections:Dictionary = new Dictionary(true);
    private static var s_made:int = 0;
    private var m_order:int = 0;
    private var m_madeIn:int = 0;

    public function NetConnection() {
        super();
        m_objectEncoding = s_defaultObjectEncoding;
        m_order = ++s_made;
        m_madeIn = PlayerGlue.currentContext();
        s_connections[this] = true;
    }

    player_internal function get madeIn():int { return m_madeIn; }

    // The streams of the connections that code of `context` may see, in the
    // order of their connections and of their making.
    player_internal static function streamsSeenFrom(context:int):Vector.<NetStream> {
        var connections:Array = [];
        for (var k:Object in s_connections) {
            var c:NetConnection = k as NetConnection;
            if (c != null && (c.m_madeIn == context || PlayerGlue.canAccess(context, c.m_madeIn))) connections.push(c);
        }
        connections.sort(function(a:NetConnection, b:NetConnection):int { return a.m_order - b.m_order; });
        var out:Vector.<NetStream> = new Vector.<NetStream>();
        for each (var seen:NetConnection in connections)
            for each (var s:NetStream in seen.streamList()) out.push(s);
        return out;
    }

    public static function get defaultObjectEncoding():uint { return s_defaultObjectEncoding; }
    public static function set defaultObjectEncoding(value:uint):void { s_defaultObjectEncoding = value; }

    public function get connected():Boolean { return m_connected; }
    public function get uri():String { return m_uri; }

    public function get objectEncoding():uint { return m_objectEncoding; }
    public function set objectEncoding(value:uint):void {
        if (value != 0 && value != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        if (m_connected) PlayerGlue.throwError(ReferenceError, 1074, "objectEncoding", "tevix.net::NetConnection");
        m_objectEncoding = value;
    }

    public function get client():Object { return m_client == null ? this : m_client; }
    public function set client(value:Object):void {
        PlayerGlue.checkClient(value);
        m_client = value === this ? null : value;
    }

    public function get proxyType():String { return m_proxyType; }
    public function set proxyType(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "proxyType");
        m_proxyType = value;
    }

    public function get connectedProxyType():String {
        needConnected();
        var kind:int = m_route & 3;
        return kind == 1 ? "HTTP" : kind == 2 ? "HTTPS" : kind == 3 ? "CONNECT" : "none";
    }
    public function get usingTLS():Boolean { needConnected(); return (m_route & 4) != 0; }
    public function get protocol():String { needConnected(); return m_protocol; }
    public function get nearID():String { needConnected(); return peerText(0, 0); }
    public function get farID():String { needConnected(); return peerText(1, 0); }
    public function get nearNonce():String { needConnected(); return peerText(2, 0); }
    public function get farNonce():String { needConnected(); return peerText(3, 0); }
    public function get unconnectedPeerStreams():Array {
        needConnected();
        var out:Array = [];
        for each (var s:NetStream in m_unconnected) if (s != null) out.push(s);
        return out;
    }

    // ---- RTMFP: peer streams ------------------------------------------
    // Incoming peer streams not (or no longer) playing from a publisher.
    private var m_unconnected:Array = null;
    private var m_peerStreamCount:int = 0;
    // The peer stream being made for an incoming peer: [stream id, far ID].
    private var m_incoming:Array = null;

    // ---- RTMFP: groups ------------------------------------------------
    // The connection's groups, held weakly (group -> its handle, or a
    // key below 0 for one whose join failed or that joined nothing): a
    // group script drops without closing it is closed once it is
    // collected. The keys (key -> true), and statuses waiting for the next
    // pump.
    private var m_groups:Dictionary = null;
    private var m_groupHandles:Object = null;
    private var m_groupStatus:Array = null;
    private var m_unjoinedKey:int = 0;
    // The order the groups were made in, which their closes follow when
    // the connection closes.
    private var m_groupOrder:Dictionary = null;
    // Groups made while peer-to-peer networking is switched off.
    private var m_quietGroups:Dictionary = null;
    player_internal function keepQuietGroup(group:NetGroup):void {
        if (m_quietGroups == null) m_quietGroups = new Dictionary(true);
        m_quietGroups[group] = true;
    }
    private function makeGroupTables():void {
        if (m_groups != null) return;
        m_groups = new Dictionary(true);
        m_groupHandles = {};
        m_groupOrder = new Dictionary(true);
    }
    player_internal function attachGroup(group:NetGroup):void {
        makeGroupTables();
        var key:int = --m_unjoinedKey;
        m_groups[group] = key;
        m_groupHandles[key] = true;
        m_groupOrder[group] = -key;
    }
    player_internal function joinGroup(group:NetGroup, specifier:String):int {
        var handle:int = m_id != 0 ? rtmfpJoinGroup(m_id, specifier) : 0;
        if (handle != 0) {
            makeGroupTables();
            delete m_groupHandles[m_groups[group]];
            m_groups[group] = handle;
            m_groupHandles[handle] = true;
        }
        return handle;
    }
    // The connection ends: its groups close (told while it is still
    // connected), in the order they were made, and are gone.
    private function closeGroups():void {
        if (m_groups == null && m_quietGroups == null && m_groupStatus == null) return;
        var groups:Array = [];
        for (var g:* in m_groups) groups.push(g);
        var order:Dictionary = m_groupOrder;
        if (groups.length > 1) groups.sort(function(a:NetGroup, b:NetGroup):int { return order[a] - order[b]; });
        for (var q:* in m_quietGroups) groups.push(q);
        for each (var group:NetGroup in groups) group.connectionClosed();
        m_quietGroups = null;
        m_groups = null;
        m_groupOrder = null;
        m_groupHandles = null;
        m_groupStatus = null;
    }
    // A group that closes lets go of the connection.
    player_internal function detachGroup(group:NetGroup):void {
        if (m_groups == null) return;
        var key:* = m_groups[group];
        if (key == undefined) return;
        if (int(key) > 0) closeGroup(int(key));
        delete m_groupHandles[key];
        delete m_groups[group];
    }
    private function groupOf(handle:int):NetGroup {
        if (handle <= 0) return null;
        for (var g:* in m_groups) if (m_groups[g] == handle) return g;
        return null;
    }
    // Groups collected without a close leave the group on the network
    // thread; the connection hears "NetGroup.Connect.Closed" without a
    // `group` (its object is gone).
    private function closeCollectedGroups():void {
        if (m_groupHandles == null) return;
        var live:Object = {};
        for (var g:* in m_groups) live[m_groups[g]] = true;
        var gone:Array = [];
        for (var h:String in m_groupHandles) if (!live[h]) gone.push(int(h));
        for each (var handle:int in gone) {
            if (handle > 0) closeGroup(handle);
            if (m_groupHandles != null) delete m_groupHandles[handle];
            if (connected) dispatchInfo({code: "NetGroup.Connect.Closed", level: "status", group: null});
        }
    }
    player_internal function groupCall(handle:int, op:String, text:String = null, text2:String = null,
                                       first:Number = 0, second:Number = 0, bytes:ByteArray = null):String {
        return m_id != 0 && handle != 0 ? rtmfpGroupCall(m_id, handle, op, text, text2, first, second, bytes) : "";
    }
    player_internal function closeGroup(handle:int):void {
        if (handle <= 0) return;
        groupCall(handle, "close");
        if (m_groupHandles != null) delete m_groupHandles[handle];
        var group:NetGroup = groupOf(handle);
        if (group != null) delete m_groups[group];
        // Events of the group still waiting are dropped.
        if (m_groupStatus != null) m_groupStatus = m_groupStatus.filter(function(e:*, ...r):Boolean { return e[0] != handle; });
    }
    // A status on the connection with the group as `group`, at the next pump.
    player_internal function postGroupStatus(group:NetGroup, code:String, level:String):void {
        if (m_groupStatus == null) m_groupStatus = [];
        m_groupStatus.push([0, {code: code, level: level, group: group}]);
        schedulePoll();
    }
    // A status on the connection about a stream, at the next pump.
    player_internal function postStreamStatus(stream:NetStream, code:String, level:String):void {
        if (m_groupStatus == null) m_groupStatus = [];
        m_groupStatus.push([0, {code: code, level: level, stream: stream}]);
        schedulePoll();
    }
    // A group or stream closed before the next pump is not said to have
    // joined after its close: what waits about it (`about` is "group" or
    // "stream") is dropped, but for a failed join, which stays true of it.
    private function dropWaitingStatus(about:String, subject:Object):void {
        if (m_groupStatus == null) return;
        m_groupStatus = m_groupStatus.filter(function(e:Array, i:int, a:Array):Boolean {
            return e[1][about] != subject || e[1].code.substr(-15) == ".Connect.Failed";
        });
    }
    player_internal function dropStreamStatus(stream:NetStream):void {
        dropWaitingStatus("stream", stream);
    }
    // The connection's own status at once (the group's close).
    player_internal function groupStatusNow(group:NetGroup, code:String, level:String):void {
        dropWaitingStatus("group", group);
        dispatchInfo({code: code, level: level, group: group});
    }
    private function deliverGroupStatus():void {
        var waiting:Array = m_groupStatus;
        m_groupStatus = null;
        for each (var e:Array in waiting) dispatchInfo(e[1]);
    }

    player_internal function get isRtmfp():Boolean { return m_protocol == "rtmfp" && m_id != 0; }
    player_internal function peerText(what:int, streamId:int):String {
        return m_protocol == "rtmfp" && m_id != 0 ? rtmfpText(m_id, what, streamId) : "";
    }
    player_internal function openPeerStream(farId:String):int { return m_id != 0 ? rtmfpPeerStream(m_id, farId) : 0; }
    player_internal function closePeerStream(streamId:int):void { if (m_id != 0) rtmfpCloseStream(m_id, streamId); }
    // Bits 1 audio, 2 video, 4 data: what the stream sends fully reliably.
    player_internal function setStreamReliability(streamId:int, bits:int):void {
        if (m_protocol == "rtmfp" && m_id != 0 && streamId != 0) rtmfpReliability(m_id, streamId, bits);
    }
    player_internal function takeIncomingPeer():Array {
        var r:Array = m_incoming;
        m_incoming = null;
        return r;
    }
    player_internal function get unconnectedList():Array {
        if (m_unconnected == null) m_unconnected = [];
        return m_unconnected;
    }
    // The streams of this connection that publish for direct connections.
    player_internal function get directPublishers():Array {
        var out:Array = [];
        for each (var s:NetStream in m_heldStreams) if (s.isDirectPublisher) out.push(s);
        return out;
    }
    // A message on one of this connection's streams.
    player_internal function sendStreamMessage(streamId:int, type:int, payload:ByteArray):void {
        if (m_id != 0 && streamId != 0) {
            rtmpSend(m_id, type, streamId, getTimer(), payload);
            sentOutsidePoll();
        }
    }

    // What is sent from outside the connection's poll (a timer's or an input
    // event's handler, a frame script) goes out now: over a tunnel it would
    // wait for the next poll, a frame later. The poll itself sends what its
    // handlers wrote at its end, in one batch.
    private var m_polling:Boolean = false;
    private function sentOutsidePoll():void {
        if (!m_polling && m_id != 0) rtmpFlush(m_id);
    }

    // A peer opened a stream to us: a stream is made for it, or, past
    // maxPeerConnections, it is refused.
    private function incomingPeer(streamId:int, farId:String):void {
        if (m_peerStreamCount >= int(maxPeerConnections)) {
            rtmfpBindPeer(m_id, streamId, false);
            return;
        }
        m_incoming = [streamId, farId];
        var s:NetStream = null;
        try {
            s = new NetStream(this, "peer");
        } catch (e:Error) {
            m_incoming = null;
            rtmfpBindPeer(m_id, streamId, false);
            return;
        }
        m_incoming = null;
        m_peerStreamCount++;
        bindStream(s, streamId);
        rtmfpBindPeer(m_id, streamId, true);
        unconnectedList.push(s);
        dispatchInfo({code: "NetStream.Connect.Success", level: "status", stream: s});
    }

    // A peer stream lost its flows: its far side closed it or went.
    private function peerGone(streamId:int):void {
        var s:NetStream = streamOf(streamId);
        if (s == null) return;
        forgetPeerStream(streamId);
        s.peerClosed();
        dispatchInfo({code: "NetStream.Connect.Closed", level: "status", stream: s});
    }

    // A peer stream ends here: it no longer counts against maxPeerConnections.
    player_internal function forgetPeerStream(streamId:int):void {
        var s:NetStream = streamOf(streamId);
        if (s == null) return;
        delete m_streamsById[streamId];
        if (s.isIncomingPeer) m_peerStreamCount--;
        var i:int = m_unconnected == null ? -1 : m_unconnected.indexOf(s);
        if (i >= 0) m_unconnected.splice(i, 1);
    }

    public function get maxPeerConnections():uint { return m_maxPeerConnections >= 268435456 ? 8 : m_maxPeerConnections; }
    public function set maxPeerConnections(value:uint):void { m_maxPeerConnections = value; }

    public function get httpIdleTimeout():Number { return m_httpIdleTimeout; }
    public function set httpIdleTimeout(value:Number):void {
        if (value < 0) PlayerGlue.throwError(RangeError, 2006);
        m_httpIdleTimeout = value;
    }

    player_internal function isLocal():Boolean { return m_local; }
    // The connection's id in the RTMP service (0 when none).
    player_internal function get rtmpId():int { return m_id; }
    // The server's capability flags from its connect answer.
    player_internal function get serverCapabilities():int { return m_capabilities; }
    // A stream of this connection had a play2 switch answered by the server.
    player_internal var switchAnswered:Boolean = false;
    player_internal function addStream(stream:NetStream, held:Boolean):void {
        if (m_streams == null) m_streams = new Dictionary(true);
        m_streams[stream] = ++m_streamsMade;
        if (held) {
            if (m_heldStreams == null) m_heldStreams = [];
            m_heldStreams.push(stream);
        }
    }
    // The live streams in the order they were made.
    private function streamList():Array {
        var out:Array = [];
        if (m_streams == null) return out;
        for (var k:Object in m_streams) out.push(k);
        var made:Dictionary = m_streams;
        if (out.length > 1) out.sort(function(a:Object, b:Object):int { return made[a] - made[b]; });
        return out;
    }
    private function streamOf(streamId:int):NetStream {
        if (m_streamsById == null) return null;
        var v:* = m_streamsById[streamId];
        if (v is NetStream) return v;
        if (v is Dictionary) for (var k:Object in v) return k as NetStream;
        return null;
    }

    private function needConnected():void {
        if (!m_connected) PlayerGlue.throwError(ArgumentError, 2126);
    }

    public function connect(command:String, ...rest):void {
        var text:String = command == null ? "null" : command;
        var resolved:String = null;
        if (command != null) {
            if (text.substr(0, 11).toLowerCase() == "asfunction:") PlayerGlue.throwError(SecurityError, 2157, text);
            resolved = rtmpResolve(text);
            if (resolved == null && text.toLowerCase() != "rtmfp:") PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (m_posting) PlayerGlue.throwError(IOError, 2132);
        // A connection already made ends first.
        if (m_id != 0 || m_local || m_remoting) {
            m_uri = null;
            endConnection(true);
        }
        m_uri = text;
        if (command == null) {
            m_local = true;
            setConnected(true);
            return;
        }
        var lower:String = text.toLowerCase();
        if (text == "" || lower.indexOf("rtmpe:") == 0 || lower.indexOf("rtmpte:") == 0) {
            connectFailed();
            PlayerGlue.throwError(IOError, 2129, text);
        }
        var target:Object = resolved == null ? null : parseUri(resolved);
        if (target != null && !isRtmpScheme(target.scheme)) {
            // A remoting gateway: no transport, calls go out over HTTP.
            m_remoting = true;
            m_gateway = resolved;
            m_headers = null;
            m_bodies = null;
            m_nextTransactionId = 1;
            m_responders = null;
            return;
        }
        var scheme:int = target == null ? 0 : target.scheme == "rtmp" ? 1 : target.scheme == "rtmpt" ? 3 :
                         target.scheme == "rtmps" ? 4 : target.scheme == "rtmfp" ? 5 : 0;
        if (lower == "rtmfp:") {
            // No server: the connection is up at once, for peers and groups.
            m_protocol = "rtmfp";
            m_id = rtmpOpen("", -1, 5, text, m_proxyType);
            if (m_id == 0) {
                connectFailed();
                PlayerGlue.throwError(IOError, 2129, text);
            }
            schedulePoll();
            return;
        }
        if (scheme == 0) {
            schedulePoll();
            m_failPending = true;
            return;
        }
        m_protocol = scheme == 5 ? "rtmfp" : "rtmp";
        m_route = 0;
        m_id = rtmpOpen(target.host, target.explicitPort ? target.port : -1, scheme,
                        scheme == 5 ? resolved : m_contentType, m_proxyType);
        if (m_id == 0) {
            connectFailed();
            PlayerGlue.throwError(IOError, 2129, text);
        }
        m_nextTransactionId = 1;
        m_responders = null;
        var info:Object = {};
        info.app = target.app;
        info.tevixVer = Capabilities.version;
        // The URL of the movie whose code made the connection; none for a
        // movie read from a file.
        var movieUrl:String = PlayerGlue.urlOfContext(m_madeIn);
        info.swfUrl = movieUrl == null || movieUrl.substr(0, 5).toLowerCase() == "file:" ? undefined : movieUrl;
        info.tcUrl = text;
        info.tpad = false;
        info.capabilities = 232;
        info.audioCodecs = 2551;
        info.videoCodecs = 124;
        info.videoFunction = 1;
        info.pageUrl = undefined;
        info.objectEncoding = m_objectEncoding;
        var b:ByteArray = amf0();
        b.writeObject("connect");
        b.writeObject(m_nextTransactionId++);
        // The command object and the connect arguments always travel as
        // AMF0, with one reference table.
        amfWriteValues(b, [info].concat(rest), false);
        rtmpSend(m_id, 20, 0, getTimer(), b);
        m_held = null;
        m_gated = true;
        schedulePoll();
    }

    // Until the server answered connect, what the connection itself sends
    // (calls, answers, shared-object messages) waits here, in order; a
    // refused connect drops it.
    private var m_gated:Boolean = false;
    private var m_held:Array = null;

    // A user control message of a stream (its event type, the stream id and
    // the event's values), sent on the connection's control chunk stream.
    player_internal function sendUserControl(payload:ByteArray):void {
        if (m_local || m_id == 0) return;
        sendOnConnection(4, 0, payload);
    }

    private function sendOnConnection(type:int, streamId:int, payload:ByteArray):void {
        if (m_gated && streamId == 0) {
            if (m_held == null) m_held = [];
            m_held.push([type, payload]);
        }
        else {
            rtmpSend(m_id, type, streamId, getTimer(), payload);
            sentOutsidePoll();
        }
    }

    private function openGate():void {
        m_gated = false;
        var held:Array = m_held;
        m_held = null;
        for each (var h:Array in held) {
            if (m_id == 0) break;
            rtmpSend(m_id, h[0], 0, getTimer(), h[1]);
        }
    }

    private var m_failPending:Boolean = false;
    private var m_commands:Array = null;

    public function close():void {
        if (m_posting) return;
        m_uri = null;
        endConnection(false);
    }

    // Ends the connection in place; the closed status goes out when it was up.
    private function endConnection(replacing:Boolean):void {
        var was:Boolean = m_connected || m_id != 0;
        if (m_remoting) {
            // Connecting again posts what is pending and says so; close()
            // drops it. Answers in flight still reach their responders.
            if (replacing) {
                flushRemoting();
                remotingStatus("status", "");
            }
            m_remoting = false;
            m_bodies = null;
            m_headers = null;
            if (m_flush != null) m_flush.stop();
            m_flush = null;
        }
        closeGroups();
        if (m_id != 0) rtmpClose(m_id);
        m_id = 0;
        m_local = false;
        m_failPending = false;
        m_gated = false;
        m_held = null;
        m_unconnected = null;
        m_peerStreamCount = 0;
        stopPolling();
        m_responders = null;
        m_commands = null;
        var streams:Array = streamList();
        m_streams = null;
        m_heldStreams = null;
        m_streamsById = null;
        for each (var s:NetStream in streams) s.connectionGone();
        sharedObjectsGone();
        if (was) connectionClosed();
    }

    public function call(command:String, responder:Responder, ...rest):void {
        if (!m_connected && m_id == 0 && !m_remoting) PlayerGlue.throwError(ArgumentError, 2126);
        if (m_remoting) {
            queueRemotingCall(command, responder, rest);
            return;
        }
        if (m_local || m_id == 0) return;
        sendCommand(0, command, responder, rest, false);
    }

    // A command on the connection (stream 0) or on one of its streams; the
    // values of stream commands are AMF0 whatever the encoding.
    // The length of the message sent (0 when none was).
    player_internal function sendCommand(streamId:int, command:String, responder:Responder, rest:Array,
                                         amf0Values:Boolean):int {
        if (m_local || m_id == 0) return 0;
        var id:int = 0;
        if (responder != null) {
            id = m_nextTransactionId++;
            if (m_responders == null) m_responders = {};
            m_responders[id] = responder;
        }
        var b:ByteArray = amf0();
        var type:int = 20;
        if (m_objectEncoding >= 3) {
            type = 17;
            b.writeByte(0);
        }
        b.writeObject(command);
        b.writeObject(id);
        b.writeObject(null);
        // The arguments share one reference table, as the values of one
        // message do.
        amfWriteValues(b, rest, !amf0Values && m_objectEncoding >= 3);
        sendOnConnection(type, streamId, b);
        return b.length;
    }

    // Remote shared objects: they talk over the connection's transport while
    // it is up, and are disconnected when it ends.
    player_internal function get transportUp():Boolean { return m_id != 0 && m_connected && !m_local; }
    player_internal function attachSharedObject(so:SharedObject):void {
        if (m_sharedObjects == null) m_sharedObjects = [];
        if (m_sharedObjects.indexOf(so) < 0) m_sharedObjects.push(so);
    }
    player_internal function detachSharedObject(so:SharedObject):void {
        var i:int = m_sharedObjects == null ? -1 : m_sharedObjects.indexOf(so);
        if (i >= 0) m_sharedObjects.splice(i, 1);
    }
    player_internal function sendSharedObjectMessage(payload:ByteArray):void {
        if (m_id != 0) sendOnConnection(m_objectEncoding >= 3 ? 16 : 19, 0, payload);
    }
    // A value in the connection's encoding (AMF3 behind marker 17).
    player_internal function writeValue(b:ByteArray, value:*):void { writeArgument(b, value); }
    private function sharedObjectsGone():void {
        var list:Array = m_sharedObjects;
        m_sharedObjects = null;
        for each (var so:SharedObject in list) so.connectionGone();
    }

    // The stream that the server knows by this id gets its messages.
    player_internal function bindStream(stream:NetStream, streamId:int, weak:Boolean = false):void {
        var v:* = stream;
        if (weak) {
            v = new Dictionary(true);
            v[stream] = true;
        }
        if (m_streamsById == null) m_streamsById = {};
        m_streamsById[streamId] = v;
    }

    // Remoting over HTTP. The calls of one frame are batched into one AMF
    // packet (version, headers, bodies) POSTed to the gateway; each answer
    // body goes to the responder its target names.
    private var m_remoting:Boolean = false;
    private var m_gateway:String = null;
    // [name, mustUnderstand, encoded value]
    private var m_headers:Array = null;
    // Encoded body records: target, response URI, length, value.
    private var m_bodies:Array = null;
    private var m_flush:Timer = null;
    // A packet holds at most this many bodies (its count is 16 bits).
    private static const kMaxBodies:int = 65535;

    private static function isRtmpScheme(scheme:String):Boolean {
        return scheme == "rtmp" || scheme == "rtmpt" || scheme == "rtmps" || scheme == "rtmfp";
    }

    public function addHeader(operation:String, mustUnderstand:Boolean = false, param:Object = null):void {
        if (!m_remoting || operation == null || operation == "") return;
        if (m_headers == null) m_headers = [];
        var lower:String = operation.toLowerCase();
        for (var i:int = 0; i < m_headers.length; i++) {
            if (String(m_headers[i][0]).toLowerCase() == lower) {
                m_headers.splice(i, 1);
                break;
            }
        }
        if (param == null) return;
        var value:ByteArray = amf0();
        writeRemotingValue(value, param);
        if (i > m_headers.length) i = m_headers.length;
        m_headers.splice(i, 0, [operation, mustUnderstand, value]);
    }

    private function queueRemotingCall(command:String, responder:Responder, rest:Array):void {
        if (command == null) return;
        var uri:String = "/";
        if (responder != null) {
            var id:int = m_nextTransactionId++;
            if (m_responders == null) m_responders = {};
            m_responders[id] = responder;
            uri = "/" + id;
        }
        var value:ByteArray = amf0();
        value.writeByte(10);
        value.writeUnsignedInt(rest.length);
        for each (var a:* in rest) writeRemotingValue(value, a);
        var body:ByteArray = amf0();
        body.writeUTF(command);
        body.writeUTF(uri);
        body.writeUnsignedInt(value.length);
        body.writeBytes(value);
        if (m_bodies == null) m_bodies = [];
        m_bodies.push(body);
        if (m_bodies.length >= kMaxBodies) flushRemoting();
        else if (m_flush == null) {
            // Posted in the timer phase, after this frame's scripts.
            m_flush = Timer.paced(1, 1);
            m_flush.addEventListener(TimerEvent.TIMER, flushTimer);
            m_flush.start();
        }
    }

    private function flushTimer(e:TimerEvent):void {
        m_flush = null;
        flushRemoting();
    }

    // A value as a remoting gateway reads it: AMF3 behind marker 17 for
    // encoding 3; in AMF0, arrays with index keys only as strict arrays.
    private function writeRemotingValue(b:ByteArray, value:*):void {
        if (m_objectEncoding >= 3) writeArgument(b, value);
        else amf0WriteStrict(b, value);
    }

    private function flushRemoting():void {
        if (m_bodies == null || m_bodies.length == 0 || m_gateway == null) return;
        var packet:ByteArray = new ByteArray();
        packet.writeShort(m_objectEncoding);
        packet.writeShort(m_headers == null ? 0 : m_headers.length);
        for each (var h:Array in m_headers) {
            var v:ByteArray = h[2];
            packet.writeUTF(h[0]);
            packet.writeByte(h[1] ? 1 : 0);
            packet.writeUnsignedInt(v.length);
            packet.writeBytes(v);
        }
        packet.writeShort(m_bodies.length);
        for each (var b:ByteArray in m_bodies) packet.writeBytes(b);
        m_bodies = null;
        var request:URLRequest = new URLRequest(m_gateway);
        request.method = "POST";
        request.contentType = "application/x-amf";
        request.data = packet;
        // A remoting call waits on a silent gateway without end, unless
        // content of version 11 or later gave the connection an idle
        // time-out.
        var root:LoaderInfo = PlayerGlue.rootInfo();
        request.setIdleTimeout(root != null && root.m_swfVersion > 10 ? m_httpIdleTimeout : 0);
        if (m_responders == null) m_responders = {};
        new RemotingRequest(this, m_objectEncoding, m_responders).send(request);
    }

    // The end of a posted packet (from its request).
    player_internal function remotingFailed(status:int, prohibited:Boolean, text:String):void {
        if (prohibited) remotingStatus("error", "NetConnection.Call.Prohibited", text);
        else remotingStatus("error", "NetConnection.Call.Failed", "HTTP: " + (status != 0 ? "Status " + status : "Failed"),
                            m_uri == null ? "" : m_uri);
    }

    // One answer packet. Damaged packets end in a status of level "error";
    // the responders answered so far are let go either way.
    player_internal function processAnswer(b:ByteArray, encoding:uint, responders:Object):void {
        if (b.length <= 6) return;
        b.position = 0;
        if (b.readUnsignedShort() > encoding) {
            remotingStatus("error", "NetConnection.Call.BadVersion");
            return;
        }
        var bodies:int = readAnswerHeaders(b, encoding);
        var answered:Array = [];
        for (var n:int = 0; n < bodies && b.bytesAvailable > 0; n++) {
            var body:Array = readAnswerBody(b, encoding);
            if (body == null) {
                remotingStatus("error", "Client.Data.UnderFlow");
                n = bodies;
            } else {
                dispatchAnswer(body[0], body[1], responders, answered);
            }
        }
        for each (var id:uint in answered) delete responders[id];
    }

    // The headers of an answer, each a call on the client; the body count
    // after them, or -1 when the answer ends here.
    private function readAnswerHeaders(b:ByteArray, encoding:uint):int {
        var header:Array = null;
        var count:int = -1;
        try {
            count = b.readUnsignedShort();
        } catch (e:Error) {
            return -1;
        }
        for (var i:int = 0; i < count; i++) {
            try {
                var name:String = b.readUTF();
                var mustUnderstand:Boolean = b.readUnsignedByte() != 0;
                b.readUnsignedInt();
                header = [name, mustUnderstand, readRemotingValue(b, encoding)];
            } catch (e:Error) {
                return -1;
            }
            if (!callClient(header[0], [header[2]]) && header[1]) {
                remotingStatus("error", "Client.Header.MustUnderstand", header[0], "");
                return -1;
            }
        }
        try {
            return b.readUnsignedShort();
        } catch (e:Error) {}
        return -1;
    }

    // [target, value], or null when the data ran short.
    private static function readAnswerBody(b:ByteArray, encoding:uint):Array {
        try {
            var target:String = b.readUTF();
            b.readUTF();
            b.readUnsignedInt();
            return [target, readRemotingValue(b, encoding)];
        } catch (e:Error) {}
        return null;
    }

    private static function readRemotingValue(b:ByteArray, encoding:uint):* {
        if (b.bytesAvailable > 0 && b[b.position] == 0x11) {
            if (encoding < 3) {
                b.position++;
                return undefined;
            }
            // The player's message reader (its rules for older content).
            var value:Array = [];
            amfReadValues(b, value, 1);
            return value[0];
        }
        b.objectEncoding = 0;
        return b.readObject();
    }

    // "/<id>/onResult" and "/<id>/onStatus" reach responder <id>; a target
    // without a '/' names a method of the client.
    private function dispatchAnswer(target:String, value:*, responders:Object, answered:Array):void {
        var slash:int = target.lastIndexOf("/");
        if (slash < 0) {
            callClient(target, [value]);
            return;
        }
        var method:String = target.substr(slash + 1);
        var prefix:String = target.substr(0, slash);
        var idText:String = prefix.substr(prefix.lastIndexOf("/") + 1);
        if (!/^[0-9]+$/.test(idText)) return;
        var id:uint = uint(idText);
        if (id == 0) return;
        answered.push(id);
        var r:Responder = responders[id] as Responder;
        var handled:Boolean = false;
        if (r != null && method == "onResult") handled = r.invokeCallback(r.result, value);
        else if (r != null && method == "onStatus") handled = r.invokeCallback(r.status, value);
        // An error nobody took becomes the connection's own status.
        if (!handled && (method == "onStatus" || method == "onError") && value is Object && value != null)
            dispatchInfo(value);
    }

    // Calls a method of the client; false when it has none. A handler that
    // throws, or a member that is no function, becomes an "asyncError" 2095.
    private function callClient(name:String, args:Array):Boolean {
        return PlayerGlue.callClientHandler(this, "tevix.net.NetConnection", client, name, args) != null;
    }

    private function remotingStatus(level:String, code:String, description:String = "", details:String = ""):void {
        dispatchInfo({level: level, code: code, description: description, details: details});
    }

    // A script value in the connection's encoding: AMF0 as it is, AMF3
    // behind marker 17.
    private function writeArgument(b:ByteArray, value:*):void {
        if (m_objectEncoding >= 3) {
            b.writeByte(0x11);
            b.objectEncoding = 3;
            b.writeObject(value);
            b.objectEncoding = 0;
        } else {
            b.writeObject(value);
        }
    }

    private static function amf0():ByteArray {
        var b:ByteArray = new ByteArray();
        b.objectEncoding = 0;
        return b;
    }

    private function parseUri(uri:String):Object {
        var m:Array = /^([a-zA-Z]+):\/\/([^\/:]*)(:([0-9]+))?(\/(.*))?$/.exec(uri);
        if (m == null) return null;
        var scheme:String = String(m[1]).toLowerCase();
        var port:int = m[4] ? int(m[4]) : (scheme == "rtmps" ? 443 : scheme == "rtmpt" ? 80 : 1935);
        var path:String = m[6] ? String(m[6]) : "";
        return {scheme: scheme, host: m[2] == "" ? "localhost" : m[2], port: port, explicitPort: m[4] ? true : false,
                app: path};
    }

    // The poll timers of the connections that poll now: on the real clock
    // the host fires them between frames when a socket has news. A
    // connection that carries streams is left to the frames: its media
    // then reach the streams at the pace of their ticks (pictures taken
    // between frames ran ahead of the time content reads in a slow build).
    private static var s_polling:Array = [];

    player_internal static function pollTimers():Array {
        var out:Array = [];
        for each (var c:NetConnection in s_polling)
            if (!c.hasBoundStreams()) out.push(c.m_poll);
        return out;
    }

    private function hasBoundStreams():Boolean {
        for (var k:Object in m_streamsById) return true;
        return false;
    }

    private function schedulePoll():void {
        if (m_poll != null) return;
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, pollOnce);
        m_poll.start();
        s_polling.push(this);
    }

    private function stopPolling():void {
        if (m_poll != null) {
            m_poll.stop();
            var at:int = s_polling.indexOf(this);
            if (at >= 0) s_polling.splice(at, 1);
        }
        m_poll = null;
    }

    private function pollOnce(e:TimerEvent):void {
        m_polling = true;
        try {
            poll(e);
        } finally {
            m_polling = false;
        }
    }

    private function poll(e:TimerEvent):void {
        if (m_failPending) {
            m_failPending = false;
            stopPolling();
            connectFailed();
            return;
        }
        if (m_groupStatus != null && m_groupStatus.length > 0) deliverGroupStatus();
        if (m_id == 0) return;
        closeCollectedGroups();
        if (m_id == 0) return; // a status handler closed the connection
        var id:int = m_id;
        var bytes:ByteArray = amf0();
        var got:Array = rtmpPoll(id, bytes);
        var at:uint = 0;
        for (var i:int = 3; i + 3 < got.length; i += 4) {
            var length:uint = got[i + 2];
            var payload:ByteArray = amf0();
            if (length > 0) payload.writeBytes(bytes, at, length);
            at += length;
            payload.position = 0;
            if (got[i] == 0) {
                // A peer notice of an RTMFP connection.
                var kind:String = payload.length > 0 ? String.fromCharCode(payload[0]) : "";
                payload.position = 1;
                if (kind == "N") incomingPeer(got[i + 1], payload.readUTFBytes(payload.bytesAvailable));
                else if (kind == "C") peerGone(got[i + 1]);
                else if (kind == "P" && m_connected) sendPeerInfo();
                else if (kind == "R" && streamOf(got[i + 1]) != null) streamOf(got[i + 1]).multicastReset();
                else if (kind == "G" && groupOf(got[i + 1]) != null) groupOf(got[i + 1]).groupEvent(payload);
                continue;
            }
            var stream:NetStream = got[i + 1] != 0 ? streamOf(got[i + 1]) : null;
            if (stream != null) stream.serverMessage(got[i], got[i + 3], payload);
            else if (got[i] == 20 || got[i] == 17 || got[i] == 19 || got[i] == 16) {
                if (m_commands == null) m_commands = [];
                m_commands.push([got[i], payload]);
            }
        }
        // Up to 16 commands per pump, and no more once 8 ms went to them (a
        // server's flood of calls leaves the frames their time); a malformed
        // one is dropped and the rest wait for the next pump.
        var began:int = getTimer();
        for (var n:int = 0; n < 16 && m_commands != null && m_commands.length > 0 && m_id == id && (n == 0 || getTimer() - began < 8); n++) {
            var c:Array = m_commands.shift();
            if (c[0] == 19 || c[0] == 16) SharedObject.dispatchMessage(this, c[0], c[1], m_sharedObjects == null ? [] : m_sharedObjects.concat());
            else if (!processCommand(c[0], c[1])) break;
        }
        // What the routes said on the way (a proxy refusing the credentials).
        for each (var code:String in got[2]) {
            if (m_id != id) break;
            // A connection without a server is up once its session runs.
            if (code == "NetConnection.Connect.Success") setConnected(true);
            else dispatchStatus(code, "status");
        }
        // What the handlers sent goes out now: over a tunnel it would wait
        // for the next poll, which between frames waits for news that only
        // its answer can bring.
        if (m_id == id && got[0] != 2) rtmpFlush(id);
        if (m_id == id && got[0] == 2) {
            // The transport closed. Its groups go after the connection's
            // status, without a word (unless a handler of that status
            // connected again, which closed them).
            m_id = 0;
            stopPolling();
            m_responders = null;
            sharedObjectsGone();
            if (m_connected) connectionClosed();
            else connectFailed();
            if (m_id == 0) closeGroups();
        }
    }

    // Up to 64 values of a command message; AMF3 values follow marker 17.
    player_internal function decodeValues(type:int, b:ByteArray):Array {
        var values:Array = [];
        if (type == 17) {
            if (b.bytesAvailable < 1 || b.readUnsignedByte() != 0) return null;
        }
        try {
            amfReadValues(b, values, 64);
        } catch (e:Error) {
            if (values.length < 3) return null;
        }
        return values;
    }

    // False for a malformed command.
    private function processCommand(type:int, b:ByteArray):Boolean {
        var v:Array = decodeValues(type, b);
        if (v == null || v.length < 3 || !(v[0] is String)) return false;
        var name:String = v[0];
        var id:uint = v[1] is Number ? uint(v[1]) : 0;
        if (id == 1) {
            connectAnswer(name, v);
            return true;
        }
        if (name == "_result" || name == "_error") {
            var r:Responder = m_responders == null ? null : m_responders[id] as Responder;
            if (r != null) {
                delete m_responders[id];
                var handled:Boolean = r.invokeCallback(name == "_result" ? r.result : r.status, v[3]);
                if (name == "_error" && !handled && isInfo(v[3])) dispatchInfo(v[3]);
            }
            return true;
        }
        if (name == "onStatus") {
            // A status without an info object (one that did not decode)
            // reaches no listener: their handlers read its code.
            if (!isInfo(v[3])) return true;
            // Our addresses changed: the sessions tell their far ends.
            if (m_protocol == "rtmfp" && m_id != 0 && v[3] is Object && v[3] != null &&
                v[3].code == "NetConnection.AddressChange.Notify")
                rtmfpRefreshAddresses(m_id);
            dispatchInfo(v[3]);
            return true;
        }
        // A call from the server on the client: a handler that is there runs;
        // one that throws (or is no function) is reported to this object as
        // an asyncError, and the server still hears a result.
        var target:Object = client;
        var outcome:Array = null;
        if (name.indexOf("/") < 0)
            outcome = PlayerGlue.callClientHandler(this, "tevix.net.NetConnection", target, name, v.slice(3));
        if (outcome == null && target !== this && name.toLowerCase() == "close")
            outcome = PlayerGlue.callClientHandler(this, "tevix.net.NetConnection", this, "close", []);
        var ran:Boolean = outcome != null;
        var result:* = ran ? outcome[0] : undefined;
        if (id != 0 && m_id != 0) {
            var a:ByteArray = amf0();
            var answerType:int = 20;
            if (m_objectEncoding >= 3) {
                answerType = 17;
                a.writeByte(0);
            }
            a.writeObject(ran ? "_result" : "_error");
            a.writeObject(id);
            a.writeObject(null);
            if (ran) writeArgument(a, result);
            else a.writeObject({code: "NetConnection.Call.Failed", level: "error"});
            sendOnConnection(answerType, 0, a);
        }
        return true;
    }

    private function connectAnswer(name:String, v:Array):void {
        setConnectedFlag(name != "_error");
        if (m_connected) openGate();
        else m_held = null;
        if (m_connected && m_id != 0 && m_protocol != "rtmfp") {
            m_route = rtmpRoute(m_id);
            m_protocol = (m_route & 3) == 2 ? "rtmps" : (m_route & 3) == 1 ? "rtmpt" : "rtmp";
        }
        var info:* = v[3];
        if (m_connected && info is Object && info != null) {
            var theirs:uint = info.objectEncoding == undefined ? 0 : uint(info.objectEncoding);
            if (theirs != m_objectEncoding) {
                m_uri = null;
                dispatchStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
                connectionClosed();
                if (m_id != 0) rtmpClose(m_id);
                m_id = 0;
                stopPolling();
                return;
            }
        }
        if (v[2] is Object && v[2] != null && v[2].capabilities != undefined) m_capabilities = int(v[2].capabilities);
        if (m_connected && m_protocol == "rtmfp" && m_id != 0) sendPeerInfo();
        // A refused connect stays open until the server closes it: then the
        // poll reports Connect.Failed.
        if (info is Object && info != null) dispatchInfo(info);
    }

    // The server introduces peers to us at these addresses: the interfaces'
    // and a relayed one.
    private function sendPeerInfo():void {
        var addresses:String = rtmfpText(m_id, 4, 0);
        sendCommand(0, "setPeerInfo", null, addresses == "" ? [] : addresses.split("\n"), true);
    }

    private function setConnectedFlag(value:Boolean):void { m_connected = value; }

    private function setConnected(ok:Boolean):void {
        m_connected = ok;
        if (ok && m_gated) openGate();
        if (!m_posting) {
            if (ok) dispatchStatus("NetConnection.Connect.Success", "status");
            else dispatchStatus("NetConnection.Connect.Failed", "error");
        }
    }

    private function connectionClosed():void {
        m_connected = false;
        if (!m_posting) dispatchStatus("NetConnection.Connect.Closed", "status");
    }

    private function connectFailed():void {
        m_connected = false;
        dispatchStatus("NetConnection.Connect.Failed", "error");
    }

    private function dispatchStatus(code:String, level:String, description:String = null):void {
        var info:Object = {code: code, level: level};
        if (description != null) info.description = description;
        dispatchInfo(info);
    }

    private static function isInfo(value:*):Boolean { return value is Object && value != null && typeof(value) == "object"; }

    private function dispatchInfo(info:Object):void {
        var was:Boolean = m_posting;
        m_posting = true;
        try {
            dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
        } finally {
            m_posting = was;
        }
    }
}
}

import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.player_internal;
import tevix.net.NetConnection;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.utils.ByteArray;

// One posted remoting packet: its HTTP status, and its answer or failure
// handed back to the connection.
class RemotingRequest {
    use namespace player_internal;
    private var m_connection:NetConnection;
    private var m_encoding:uint;
    private var m_status:int = 0;
    private var m_stream:URLStream = new URLStream();
    // The responders of the connection as it was when the packet went out:
    // connecting again does not take them from answers in flight.
    private var m_responders:Object;

    public function RemotingRequest(connection:NetConnection, encoding:uint, responders:Object) {
        m_connection = connection;
        m_encoding = encoding;
        m_responders = responders;
    }

    public function send(request:URLRequest):void {
        m_stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, onStatus);
        m_stream.addEventListener(Event.COMPLETE, onComplete);
        m_stream.addEventListener(IOErrorEvent.IO_ERROR, onFailure);
        m_stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, onRefused);
        var refused:String = null;
        try {
            m_stream.load(request);
        } catch (e:Error) {
            refused = e.message;
        }
        if (refused != null) m_connection.remotingFailed(0, true, refused);
    }

    private function onStatus(e:HTTPStatusEvent):void { m_status = e.status; }
    private function onComplete(e:Event):void {
        var answer:ByteArray = new ByteArray();
        if (m_stream.bytesAvailable > 0) m_stream.readBytes(answer);
        m_connection.processAnswer(answer, m_encoding, m_responders);
    }
    private function onFailure(e:IOErrorEvent):void { m_connection.remotingFailed(m_status, false, ""); }
    private function onRefused(e:SecurityErrorEvent):void { m_connection.remotingFailed(0, true, e.text); }
}
