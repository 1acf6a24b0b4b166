// A media stream over a NetConnection. On a connection made to null it plays
// a progressive FLV file or URL (downloaded here through a URLStream and
// handed to the native stream engine as it arrives) or bytes the content
// appends; the engine buffers, plays sound and pictures by the stream clock
// and reports status codes and data messages, which are raised here once
// per timer phase.
package tevix.net {

import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.media.Camera;
import tevix.media.Microphone;
import tevix.media.SoundTransform;
import tevix.media.StageVideo;
import tevix.utils.ByteArray;
import tevix.utils.Timer;
import tevix.utils.getTimer;

use namespace player_internal;
use namespace AS3;

[native("net_playCheck")]
internal native function playCheck(name:String):Array;

[native("ns_runningSwfVersion")]
internal native function nsRunningSwfVersion():int;

[native(cls="NetStreamClass", instance="NetStreamObject", methods="auto")]
public class NetStream extends EventDispatcher {
    public static const DIRECT_CONNECTIONS:String = "directConnections";
    public static const CONNECT_TO_TMS:String = "connectToTMS";

    private var m_connection:NetConnection;
    private var m_valid:Boolean = true;
    private var m_local:Boolean = false;
    private var m_engine:Boolean = false;
    private var m_swfVersion:int = 13;
    private var m_client:Object = null;
    private var m_appendMode:Boolean = false;
    private var m_appendBusy:Boolean = false;
    private var m_playing:Boolean = false;
    // A server play stopped by play(false): the stream is still the
    // playing one for the next play (which then starts afresh only as a
    // playing stream's does) and for a publish (which closes it first),
    // until a close.
    private var m_stopped:Boolean = false;
    private var m_download:URLStream = null;
    // Made by the first download read (null stands for empty, as for the
    // lists below that most streams never use).
    private var m_chunk:ByteArray = null;
    private var m_ticker:Timer = null;
    private var m_bufferTime:Number = 0;
    private var m_bufferTimeMax:Number = 0;
    private var m_maxPauseBufferTime:Number = 600;
    private var m_backBufferTime:Number = 3;
    private var m_inBufferSeek:Boolean = false;
    private var m_checkPolicyFile:Boolean = false;
    private var m_useHardwareDecoder:Boolean = true;
    private var m_hardwareDecoderSettable:Boolean = true;
    private var m_useJitterBuffer:Boolean = false;
    private var m_soundTransform:SoundTransform = null;
    private var m_audioReliable:Boolean = true;
    private var m_videoReliable:Boolean = true;
    private var m_dataReliable:Boolean = true;
    private var m_audioSampleAccess:Boolean = false;
    private var m_videoSampleAccess:Boolean = false;
    private var m_metaData:Object = null;
    private var m_infoMetaData:* = undefined;
    private var m_infoXmpData:* = undefined;
    // The bodies of the last "onMetaData" and "onXMPData" messages, which
    // the info object reads its values from.
    private var m_metaDataBody:ByteArray = null;
    private var m_xmpDataBody:ByteArray = null;
    // What the last "|RtmpSampleAccess" of the server granted: the stream's
    // sound and pictures may be read by content.
    private var m_audioAccessGranted:Boolean = false;
    private var m_videoAccessGranted:Boolean = false;
    // A play on a connection made to null has run (its buffer plays a
    // recorded stream from then on).
    private var m_localPlayed:Boolean = false;
    private var m_resourceName:String = null;
    // The engine could not start the play: its stop is no completed play.
    private var m_startFailed:Boolean = false;
    // The play went to the platform player, whose item end is told as the
    // stop first and then the play-complete data.
    private var m_onPlatform:Boolean = false;
    private var m_uri:String = null;
    // Counts plays and closes: reports of an earlier play are not raised
    // once a handler has started another or closed the stream.
    private var m_generation:int = 0;
    // A file's own play-complete notice (a data message naming both
    // "onPlayStatus" and "NetStream.Play.Complete") waits for the end of the
    // play, which delivers it in place of the made one: [body, time,
    // with event]. Once the end was handled such a notice comes at its time.
    private var m_heldEnd:Array = null;
    private var m_endHandled:Boolean = false;
    // A preload of a file's leading data messages runs: its data goes to
    // the client at once, and its end calls the client's onPlayStatus.
    private var m_preload:Boolean = false;

    public function NetStream(connection:NetConnection, peerID:String = "connectToTMS") {
        super();
        if (connection == null) PlayerGlue.throwError(TypeError, 2007, "connection");
        if (!connection.connected) PlayerGlue.throwError(ArgumentError, 2126);
        // Peers, direct connections and groups need an RTMFP connection.
        if (connection.isRtmfp) {
            if (peerID == null) PlayerGlue.throwError(ArgumentError, 2129, "null");
        } else if (peerID != null && peerID != CONNECT_TO_TMS) {
            PlayerGlue.throwError(ArgumentError, 2129, peerID);
        }
        m_connection = connection;
        m_swfVersion = nsRunningSwfVersion();
        m_local = connection.isLocal();
        m_engine = engineOpen(m_swfVersion);
        if (!m_local) {
            m_uri = connection.uri;
            var incoming:Array = connection.takeIncomingPeer();
            if (incoming != null) {
                // A far peer's stream to us (its subscriber side).
                m_peer = true;
                m_incomingPeer = true;
                m_streamId = incoming[0];
                m_farID = incoming[1];
            } else if (connection.isRtmfp && peerID == DIRECT_CONNECTIONS) {
                m_directPublisher = true;
            } else if (connection.isRtmfp && peerID.substr(0, 2).toUpperCase() == "G:") {
                openGroupStream(connection, peerID);
            } else if (connection.isRtmfp && peerID != "connectToTMS") {
                m_streamId = connection.openPeerStream(peerID);
                m_peer = true;
                m_farID = peerID.toLowerCase();
                connection.bindStream(this, m_streamId);
            } else {
                connection.sendCommand(0, "createStream", new Responder(streamCreated, null), [], false);
            }
        }
        // Peer streams and direct publishers live with their peers; the
        // others only while script reaches them.
        connection.addStream(this, m_peer || m_directPublisher || m_group);
        NetMonitor.streamCreated(this, connection.madeIn);
    }

    // ---- multicast streams of a peer group (RTMFP) ----------------------
    // A stream made with a group specifier publishes into its group or
    // plays a stream the group carries; the connection hears whether the
    // group was joined.
    private var m_group:Boolean = false;

    private function openGroupStream(connection:NetConnection, specifier:String):void {
        m_group = true;
        m_streamId = connection.openPeerStream(specifier);
        if (m_streamId != 0) connection.bindStream(this, m_streamId);
        connection.postStreamStatus(this, m_streamId != 0 ? "NetStream.Connect.Success" : "NetStream.Connect.Failed",
                                    m_streamId != 0 ? "status" : "error");
    }

    // The stream plays a stream of its group afresh (the first, or one
    // published again).
    player_internal function multicastReset():void {
        localStatus("status", "NetStream.MulticastStream.Reset");
    }

    private function groupCall(op:String, text:String = null, first:Number = 0, second:Number = 0):String {
        return m_streamId != 0 ? m_connection.groupCall(m_streamId, op, text, null, first, second) : "";
    }

    // A name plays the group's stream of that name (now or once it is
    // published); false stops.
    private function groupPlay(first:*):void {
        m_generation++;
        // A publishing stream is closed first: its report line, its
        // statistics start again.
        if (m_publishName != null) {
            m_publishName = null;
            stopPublishing();
            if (m_engine) engineClose();
        }
        if (first === false) {
            groupCall("streamStop");
            m_playing = false;
            return;
        }
        var name:String = String(first);
        clearInfo();
        if (groupCall("streamPlay", name) != "1") {
            m_playing = false;
            localStatus("error", "NetStream.Play.Failed");
            return;
        }
        m_playing = true;
        m_peerMedia = false;
        m_resourceName = name;
        if (m_engine) engineResetRenderingRate();
        localStatus("status", "NetStream.Play.Reset", "Playing and resetting " + name);
        localStatus("status", "NetStream.Play.Start", "Started playing " + name);
    }

    private function groupPublish(name:String):void {
        // A playing stream is closed first: it writes its report line, its
        // statistics start again and what it played is forgotten.
        if (m_playing) {
            m_generation++;
            forgetPlay();
        }
        if (name == null) {
            var shown:String = (m_publishName == null || m_publishName == "" ? "NULL" : m_publishName.substr(1)) +
                               " is now unpublished.";
            groupCall("streamUnpublish");
            m_publishName = null;
            stopPublishing();
            localStatus("status", "NetStream.Unpublish.Success", shown);
            return;
        }
        if (name == "" || groupCall("streamPublish", name) != "1") {
            localStatus("error", "NetStream.Publish.BadName");
            return;
        }
        m_publishName = "/" + name;
        startPublishing();
        localStatus("status", "NetStream.Publish.Start", name + " is now published.");
    }

    // The settings of the group stream (0 to 5: push neighbour limit,
    // window, relay margin, availability period, fetch period in seconds,
    // availability to all neighbours).
    private function multicastParameter(index:int):Number {
        needConnected();
        valid();
        return m_group ? Number(groupCall("streamParameter", null, index)) : 0;
    }
    private function setMulticastParameter(index:int, value:Number):void {
        needConnected();
        valid();
        if (m_group) groupCall("streamSetParameter", null, index, value);
    }

    // ---- peer-to-peer (RTMFP) ------------------------------------------
    // A stream to or from a far peer; one made for a peer that opened a
    // stream to us; one that publishes for direct connections.
    private var m_peer:Boolean = false;
    private var m_incomingPeer:Boolean = false;
    private var m_directPublisher:Boolean = false;
    private var m_farID:String = "";
    private var m_publishName:String = null;
    private var m_playName:String = null;
    // A direct publisher's subscribers.
    private var m_peerStreams:Array = null;
    private var m_peerPaused:Boolean = false;
    // What the subscribing peer wants of its publisher.
    private var m_receiveAudio:Boolean = true;
    private var m_receiveVideo:Boolean = true;
    private var m_peerGone:Boolean = false;
    // The far peer's sound or pictures have come since the play.
    private var m_peerMedia:Boolean = false;

    player_internal function get isDirectPublisher():Boolean { return m_directPublisher; }
    player_internal function get isIncomingPeer():Boolean { return m_incomingPeer; }
    player_internal function get peerPaused():Boolean { return m_peerPaused; }

    // The far peer closed the stream or went.
    player_internal function peerClosed():void {
        m_peerGone = true;
        leaveDirectPublisher(false);
    }

    private static const kReservedHandlers:Array = ["publish", "play", "receiveaudio", "receivevideo", "pause",
        "seek", "close", "attachaudio", "attachvideo", "send", "call", "onstatus", "setbuffertime", "play2",
        "getbufferinfo", "onpeerconnect", "appendbytes", "appendbytesaction"];

    private function amf0Message():ByteArray {
        var b:ByteArray = new ByteArray();
        b.objectEncoding = 0;
        return b;
    }

    // An onStatus notice to the far peer of this stream.
    private function sendStatusCommand(level:String, code:String, description:String = null):void {
        var info:Object = {level: level, code: code};
        if (description != null) info.description = description;
        if (m_directPublisher) {
            // A publisher's notice reaches each of its subscribers.
            for each (var sub:NetStream in m_peerStreams)
                if (sub != null && !sub.peerPaused) sub.sendStatusCommand(level, code, description);
            return;
        }
        if (m_streamId != 0) sendStreamCommand("onStatus", [info]);
    }

    private function localStatus(level:String, code:String, description:String = null):void {
        var info:Object = {level: level, code: code};
        if (description != null) info.description = description;
        dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
    }

    // A data message of a far peer: a call of a method of the client.
    private function peerData(payload:ByteArray):void {
        var v:Array = m_connection.decodeValues(18, payload);
        if (v == null || v.length == 0 || !(v[0] is String)) return;
        var name:String = v[0];
        if (kReservedHandlers.indexOf(name.toLowerCase()) >= 0) return;
        if (name.toLowerCase() == "|rtmpsampleaccess") takeSampleAccess(v.slice(1));
        var target:Object = client;
        var f:Function = null;
        try {
            f = target[name] as Function;
        } catch (e:Error) {}
        if (f == null) return;
        try {
            f.apply(target, v.slice(1));
        } catch (e:*) {
            PlayerGlue.uncaught(e, this, f);
        }
    }

    // A command of the subscribing peer, on the stream made for it.
    private function peerCommand(v:Array):void {
        var name:String = String(v[0]).toLowerCase();
        var arg:* = v.length > 3 ? v[3] : undefined;
        if (name == "play") handlePeerPlay(v);
        else if (name == "closestream") leaveDirectPublisher(true);
        else if (name == "receiveaudio") {
            if (!(arg is Boolean)) return;
            var had:Boolean = m_receiveAudio;
            m_receiveAudio = arg;
            // An empty sound message ends the sound at the far end.
            if (had && !m_receiveAudio) m_connection.sendStreamMessage(m_streamId, 8, new ByteArray());
            var from:NetStream = publisherOf();
            if (from != null) from.publishTargets();
        } else if (name == "receivevideo") {
            if (!(arg is Boolean)) return;
            m_receiveVideo = arg;
            var to:NetStream = publisherOf();
            if (to != null) to.publishTargets();
        }
        else if (name != "pause" && name != "pauseraw") {
            commandCall(v);
        } else {
            if (arg is Boolean) m_peerPaused = arg;
            else if (arg === undefined) m_peerPaused = !m_peerPaused;
            var shown:String = m_playName == null || m_playName == "" ? "NULL" : m_playName.substr(1);
            if (!m_peerPaused) {
                sendStatusCommand("status", "NetStream.Unpause.Notify", "Unpausing " + shown);
                sendStatusCommand("status", "NetStream.Play.Start", "Started playing " + shown);
            } else {
                sendStatusCommand("status", "NetStream.Pause.Notify", "Pausing " + shown);
            }
        }
    }

    // A command of the far end that names a method of the client: the
    // client's method runs with its arguments and, when the command has a
    // transaction id, the far end hears "_result" with the method's value,
    // or "_error" when the client has no such method (or it threw).
    private function commandCall(v:Array):void {
        var name:String = v[0];
        var lower:String = name.toLowerCase();
        if (lower == "_result" || lower == "_error" || lower == "receiveaudio" || lower == "receivevideo" ||
            lower == "closestream" || lower == "pause" || lower == "pauseraw" || lower == "play") return;
        var id:Number = v[1] is Number && v[1] >= 1 ? Math.floor(v[1]) : 0;
        var target:Object = client;
        var f:Function = null;
        try {
            f = target[name] as Function;
        } catch (e:Error) {}
        var handled:Boolean = f != null;
        var value:* = undefined;
        if (f != null) {
            try {
                value = f.apply(target, v.slice(3));
            } catch (e:*) {
                handled = false;
                PlayerGlue.uncaught(e, this, f);
            }
        }
        if (id == 0 || m_streamId == 0) return;
        var amf3:Boolean = m_connection.objectEncoding >= 3;
        var b:ByteArray = amf0Message();
        if (amf3) b.writeByte(0);
        b.writeObject(handled ? "_result" : "_error");
        b.writeObject(id);
        if (handled) {
            b.writeObject(null);
            b.writeObject(value);
        } else {
            b.writeObject({code: "NetConnection.Call.Failed", level: "error"});
        }
        m_connection.sendStreamMessage(m_streamId, amf3 ? 17 : 20, b);
    }

    private function handlePeerPlay(v:Array):void {
        var n:int = v.length;
        var bad:Boolean = n < 4 || n > 7;
        if (!bad && n > 4) bad = !(v[4] is int) || (v[4] != -1 && v[4] != -2);
        if (!bad && n > 5) bad = !(v[5] is int) || v[5] != -1;
        if (bad) {
            sendStatusCommand("error", "NetConnection.Call.BadValue");
            return;
        }
        var name:* = v[3];
        if (name === false || name === "") {
            var from:NetStream = publisherOf();
            leaveDirectPublisher(true);
            if (from != null) {
                var was:String = from.m_publishName == null || from.m_publishName == "" ? "NULL" : from.m_publishName.substr(1);
                sendStatusCommand("status", "NetStream.Play.Stop", "Stopped playing " + was);
                from.localStatus("status", "NetStream.Play.Stop", "Stopped playing " + was);
            }
            return;
        }
        if (!(name is String)) return;
        var text:String = name;
        if (text.charAt(0) != "/") text = "/" + text;
        m_playName = text;
        for each (var p:NetStream in m_connection.directPublishers) {
            if (p.m_publishName != m_playName) continue;
            if (!p.callOnPeerConnect(this)) {
                sendStatusCommand("error", "NetStream.Play.Failed");
                continue;
            }
            leaveDirectPublisher(false);
            p.peerStreamList.push(this);
            p.propagateReliability(7);
            var u:Array = m_connection.unconnectedList;
            var at:int = u.indexOf(this);
            if (at >= 0) u.splice(at, 1);
            sendStreamBegin(p);
            var shown:String = m_playName.substr(1);
            sendStatusCommand("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
            p.localStatus("status", "NetStream.Play.Reset", "Playing and resetting " + shown);
            sendStatusCommand("status", "NetStream.Play.Start", "Started playing " + shown);
            p.localStatus("status", "NetStream.Play.Start", "Started playing " + shown);
            return;
        }
    }

    private function callOnPeerConnect(subscriber:NetStream):Boolean {
        var target:Object = client;
        var f:Function = null;
        try {
            f = target["onPeerConnect"] as Function;
        } catch (e:Error) {}
        if (f == null) return true;
        var answer:* = true;
        try {
            answer = f.call(target, subscriber);
        } catch (e:*) {
            PlayerGlue.uncaught(e, this, f);
        }
        return answer is Boolean ? answer : true;
    }

    // The publisher's sample access settings, then stream begin.
    private function sendStreamBegin(publisher:NetStream):void {
        var access:ByteArray = amf0Message();
        access.writeObject("|RtmpSampleAccess");
        access.writeObject(publisher.m_audioSampleAccess);
        access.writeObject(publisher.m_videoSampleAccess);
        m_connection.sendStreamMessage(m_streamId, 18, access);
        var begin:ByteArray = new ByteArray();
        begin.writeShort(0);
        begin.writeInt(m_streamId);
        m_connection.sendStreamMessage(m_streamId, 4, begin);
    }

    private function get peerStreamList():Array {
        if (m_peerStreams == null) m_peerStreams = [];
        return m_peerStreams;
    }

    private function publisherOf():NetStream {
        for each (var p:NetStream in m_connection.directPublishers)
            if (p.m_peerStreams != null && p.m_peerStreams.indexOf(this) >= 0) return p;
        return null;
    }

    // A subscriber leaves the publisher that serves it.
    private function leaveDirectPublisher(toUnconnected:Boolean):void {
        var p:NetStream = publisherOf();
        if (p == null) return;
        m_playName = null;
        p.m_peerStreams.splice(p.m_peerStreams.indexOf(this), 1);
        if (toUnconnected && !m_peerGone) m_connection.unconnectedList.push(this);
    }

    // ---- a server's stream ------------------------------------------------
    private var m_streamId:int = 0;
    // The commands made before the server gave the stream its id, in
    // order: a later play or publish takes the place of an earlier one, and
    // closeStream drops them all.
    private var m_pendingCommands:Array = null;
    private var m_serverPaused:Boolean = false;
    // The server said the stream it plays is recorded (not live).
    private var m_recorded:Boolean = false;
    // Pause commands this stream sent whose notices from the server are
    // not shown (the stream shows its own).
    private var m_pauseCommands:int = 0;
    // The stream's own pause notices, shown with its next tick.
    private var m_ownNotices:Array = null;
    // Paused while the server still sends ("pauseRaw").
    private var m_pausePending:Boolean = false;
    // A play2 switch the server has not made yet.
    private var m_transition:Boolean = false;
    // A buffered recorded play was paused: a resume may go on from what
    // is buffered.
    private var m_resumeBuffered:Boolean = false;
    // "pause" false went to the server: the stream begin that answers it
    // keeps what is buffered.
    private var m_resumeSent:Boolean = false;

    // A recorded stream played from the server's buffer: pause and resume
    // are shown by the stream, not by the server's notices.
    private function bufferedServerPlay():Boolean {
        return !m_local && m_bufferTime > 0 && m_recorded;
    }

    // Seeks inside what is buffered are served from it when asked for and
    // the server can (its capability bit 0x40).
    private function inBufferSeekActive():Boolean {
        return !m_local && !m_peer && !m_group && m_bufferTime > 0 && m_inBufferSeek &&
               (m_connection.serverCapabilities & 0x40) != 0;
    }

    // The server sends again ("startTransmit") or stops sending
    // ("stopTransmit"), told where the stream's buffer ends.
    private function setTransmit(start:Boolean):void {
        streamCommand(start ? "startTransmit" : "stopTransmit", [m_serverPaused, figure(19)]);
    }

    private function streamCreated(id:*):void {
        m_streamId = int(id);
        if (m_streamId <= 0 || !m_valid) return;
        m_connection.bindStream(this, m_streamId, true);
        // Once collected, the stream is closed and deleted on the server.
        engineServerStream(m_connection.rtmpId, m_streamId, m_connection.objectEncoding >= 3);
        if (!m_audioReliable || !m_videoReliable || !m_dataReliable) reliabilityChanged();
        if (m_bufferTime != 0) sendBufferLength();
        var waiting:Array = m_pendingCommands;
        m_pendingCommands = null;
        for each (var c:Array in waiting) streamCommand(c[0], c[1]);
    }

    private function streamCommand(name:String, args:Array):void {
        if (m_streamId == 0) {
            if (name == "closeStream") {
                m_pendingCommands = null;
                return;
            }
            if (m_pendingCommands == null) m_pendingCommands = [];
            if (name == "play" || name == "publish")
                for (var i:int = m_pendingCommands.length - 1; i >= 0; i--)
                    if (m_pendingCommands[i][0] == name) m_pendingCommands.splice(i, 1);
            m_pendingCommands.push([name, args]);
            return;
        }
        sendStreamCommand(name, args);
        if (name == "publish") publishTargets();
    }

    // A command of the stream to the server or the far peer; it counts in
    // the stream's data bytes.
    private function sendStreamCommand(name:String, args:Array):void {
        var length:int = m_connection.sendCommand(m_streamId, name, null, args, true);
        if (m_engine && length > 0) engineCount(20, length);
    }

    // Sound, pictures and data messages the engine is handed (it counts them).
    private function handedToEngine(type:int):Boolean {
        if (!m_playing || m_awaitServerStart) return false;
        return type == 8 || type == 9 || ((type == 18 || type == 15) && !m_peer && !m_group);
    }

    // A message of the server for this stream.
    player_internal function serverMessage(type:int, timestamp:Number, payload:ByteArray):void {
        // Every message of the stream counts in its byte counts, also one
        // that plays nothing (commands, what comes before the play starts).
        if (type != 4 && m_engine && !handedToEngine(type)) engineCount(type, payload.length);
        if ((m_peer || m_group) && (type == 18 || type == 15)) {
            if (type == 15 && (payload.bytesAvailable < 1 || payload.readUnsignedByte() != 0)) return;
            peerData(payload);
            return;
        }
        if (m_incomingPeer && (type == 20 || type == 17)) {
            var c:Array = m_connection.decodeValues(type, payload);
            if (c != null && c.length >= 3 && c[0] is String) peerCommand(c);
            return;
        }
        if (type == 4) {
            if (payload.length < 2) return;
            var event:int = payload[0] << 8 | payload[1];
            if (event == 0) {
                streamBegins();
            } else if ((event == 1 || event == 2) && m_playing && m_engine && !m_awaitServerStart) {
                // The server sent all it has (end of file, or dry): what is
                // buffered plays out. (One for the stream played before a
                // new play is not this play's.)
                engineEnd(false);
            } else if (event == 4) {
                // The stream begins as a recorded one: an end the server
                // announced before is forgotten, what is buffered stays.
                if (m_playing && m_engine) engineStreamBegin(true);
                // A recorded stream: one played without a buffer gets the
                // least buffer of a recorded play.
                m_recorded = true;
                if (m_engine) engineRecorded(true);
                if (m_bufferTime == 0) bufferTime = 2;
            } else if (event == 5) {
                m_recorded = false;
                if (m_engine) engineRecorded(false);
            } else if ((event == 31 || event == 32) && m_engine) {
                // The server marks a span the maximum rate leaves out.
                engineMark(event);
            } else if (event >= 43 && event <= 45 && payload.length >= 10 && m_playing) {
                // The server switched streams (with the time of the switch):
                // what is buffered from that time on goes, and a switch
                // waited for plays on.
                var at:Number = payload[6] * 16777216 + payload[7] * 65536 + payload[8] * 256 + payload[9];
                engineCutAt(at, event == 44);
            }
            return;
        }
        if (type == 8 || type == 9 || type == 18 || type == 15) {
            // What the server still sends of the stream played before a new
            // play goes until the server starts the new one.
            if (m_awaitServerStart) return;
            if (m_playing && (m_peer || m_group) && !m_peerMedia && type != 18 && type != 15 && m_engine) {
                // The first sound or picture of a far peer: it plays as a
                // server stream's does.
                m_peerMedia = true;
                engineBufferTime(m_bufferTime * 1000);
                engineReportUrl(m_connection.uri);
                engineResetRenderingRate();
                enginePlay(3);
                applySoundAccess();
                startTicking();
            }
            if (!m_playing) return;
            if (!m_serverPlayStarted && !m_peer && !m_group && (type == 8 || type == 9)) {
                // A server play starts only once the server said it plays:
                // its sound and pictures wait until then (bounded).
                if ((m_beforeStart == null || m_beforeStart.length < 4096) &&
                    m_beforeStartBytes + payload.length <= 16777216) {
                    var copy:ByteArray = new ByteArray();
                    copy.writeBytes(payload);
                    if (m_beforeStart == null) m_beforeStart = [];
                    m_beforeStart.push([type, timestamp, copy]);
                    m_beforeStartBytes += copy.length;
                }
                return;
            }
            enginePush(type, timestamp, payload);
            return;
        }
        if (type != 20 && type != 17) return;
        var v:Array = m_connection.decodeValues(type, payload);
        if (v == null || v.length < 3 || !(v[0] is String)) return;
        if (String(v[0]).toLowerCase() != "onstatus") {
            commandCall(v);
            return;
        }
        if (v.length < 4 || !(v[3] is Object) || v[3] == null) return;
        var info:Object = v[3];
        var code:String = String(info.code);
        // A buffered recorded play shows its own pause notices.
        if (code == "NetStream.Pause.Notify" && bufferedServerPlay() && m_pauseCommands > 0) {
            m_pauseCommands--;
            return;
        }
        if (code == "NetStream.Unpause.Notify" && bufferedServerPlay()) return;
        if (code == "NetStream.Play.Transition") {
            // The switch is made: what follows it plays.
            m_transition = false;
            m_connection.switchAnswered = true;
            engineFeedHorizon(-1);
        }
        // The server plays on from a new point: what is buffered goes.
        if (code == "NetStream.Seek.Notify") engineRestart();
        else if (code == "NetStream.Play.Stop" && m_serverPlayStarted) {
            engineEnd(false);
            m_serverStopped = true;
        }
        if (code == "NetStream.Play.Start") {
            // The server plays (again): the end its stop told is forgotten,
            // what is buffered stays.
            if (m_serverStopped && m_playing && m_engine && m_bufferTime > 0) engineStreamBegin(true);
            m_serverStopped = false;
            m_serverPlayStarted = true;
            var held:Array = m_beforeStart;
            m_beforeStart = null;
            m_beforeStartBytes = 0;
            if (m_playing && m_engine)
                for each (var h:Array in held) enginePush(h[0], h[1], h[2]);
        }
        if (code == "NetStream.Play.StreamNotFound" || code == "NetStream.Play.Failed") {
            m_beforeStart = null;
            m_beforeStartBytes = 0;
            m_resourceName = null;
            clearInfo();
        }
        if (code == "NetStream.Play.Start" || code == "NetStream.Play.Reset" ||
            code == "NetStream.Play.StreamNotFound" || code == "NetStream.Play.Failed")
            m_awaitServerStart = false;
        // The name the server plays, when it says (a switch names the new one).
        if ((code == "NetStream.Play.Start" || code == "NetStream.Play.Transition") && info.details is String)
            m_resourceName = info.details;
        dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
        // A name the server refuses closes the stream (the server hears
        // "closeStream"; the camera and microphone stay attached).
        if (code == "NetStream.Publish.BadName" && m_publishing) close();
    }

    // The server (re)begins the stream it plays: what is buffered goes,
    // unless the server answers a resume of a buffered recorded play
    // (then the play goes on from the buffer).
    private function streamBegins():void {
        if (!m_playing || m_local || !m_engine) return;
        var keep:Boolean = m_bufferTime > 0 && m_resumeBuffered && m_resumeSent;
        m_resumeSent = false;
        engineStreamBegin(keep);
        if (!keep) clearInfo();
    }

    // A play on a server stream: a publishing stream stops publishing
    // first; a play of false stops the play (the server hears "play" with
    // false); any other name plays afresh. `command`, when given, is sent in
    // place of the one made from the arguments (play2's "append", which
    // keeps what is buffered when the stream plays already).
    private var m_awaitServerStart:Boolean = false;
    // The server said "NetStream.Play.Start" for this play: only then does
    // its "NetStream.Play.Stop" end what it sends (one before it is of the
    // stream played before).
    private var m_serverPlayStarted:Boolean = false;
    // Sound and pictures of a server play that came before its start.
    private var m_beforeStart:Array = null;
    private var m_beforeStartBytes:Number = 0;
    private var m_serverStopped:Boolean = false;
    private function playFromServer(args:Array, command:Array = null):void {
        // A publisher of direct connections sends; it cannot play.
        if (m_directPublisher) {
            localStatus("error", "NetStream.Play.Failed");
            return;
        }
        // A publishing stream is closed first: its report line, its
        // statistics start again.
        if (m_publishing) {
            stopPublishing();
            streamCommand("closeStream", []);
            if (m_engine) engineClose();
        }
        var wasPlaying:Boolean = m_playing || m_stopped;
        if (args[0] === false) {
            // A stop of a buffered recorded play, or of a stream that does
            // not play, starts the playback afresh (the close reports no
            // rendering rate then); that of a live play keeps it.
            if (m_engine && (!wasPlaying || (m_bufferTime > 0 && m_recorded))) engineResetRenderingRate();
            m_stopped = true;
            m_awaitServerStart = false;
            m_generation++;
            clearInfo();
            m_resourceName = null;
            m_playing = false;
            m_serverPaused = false;
            m_pausePending = false;
            m_transition = false;
            m_resumeBuffered = m_resumeSent = false;
            stopTicking();
            if (m_engine) engineStop();
            streamCommand("play", [false]);
            return;
        }
        if (command == null) {
            command = [args[0]];
            // Start and length go in milliseconds, the negative ones too
            // (live -1 and live-or-recorded -2 reach the server as -1000 and
            // -2000, a length of -1 as -1000), as servers hear them from
            // every client.
            for (var i:int = 1; i < args.length && i < 3; i++) command.push(Number(args[i]) * 1000);
            if (args.length > 3) command.push(args[3]);
        }
        // A stream that plays already from a buffer goes on with what it
        // buffered (the server adds the new stream to it, or says with its
        // stream begin that it starts afresh) unless the play resets, or it
        // plays a recorded stream and names no reset flag. Without a buffer
        // time what was received goes anyway: the play starts afresh.
        var resetFlag:Boolean = command.length > 3 && command[3] === true;
        var reset:Boolean = !m_playing || m_bufferTime == 0 || resetFlag || (m_recorded && command.length < 4);
        // The playback itself starts afresh only on a play of a stream that
        // does not play, one with the reset flag, or one of a buffered
        // recorded play without a reset flag: a stream without a buffer
        // drops what it received but keeps its rendering rate.
        if (m_engine && (!wasPlaying || resetFlag || (m_bufferTime > 0 && m_recorded && command.length < 4)))
            engineResetRenderingRate();
        if (!reset) {
            streamCommand("play", command);
            return;
        }
        // A stream that played already may still get the old stream's media.
        startServerPlay(String(args[0]), m_playing);
        streamCommand("play", command);
    }

    // The stream plays afresh what the server sends it (a play, or a seek
    // or resume of a stream that plays nothing: the server may start it).
    private function startServerPlay(name:String, awaitStart:Boolean):void {
        m_generation++;
        clearInfo();
        m_awaitServerStart = awaitStart;
        m_serverPlayStarted = m_serverStopped = false;
        m_heldEnd = null;
        m_endHandled = false;
        m_beforeStart = null;
        m_beforeStartBytes = 0;
        m_playing = true;
        m_stopped = false;
        m_serverPaused = false;
        m_transition = false;
        m_pauseCommands = 0;
        m_pausePending = false;
        m_resumeBuffered = m_resumeSent = false;
        m_ownNotices = null;
        m_resourceName = name;
        if (!m_engine) return;
        engineBufferTime(m_bufferTime * 1000);
        engineReportUrl(m_connection.uri);
        enginePlay(3);
        applySoundAccess();
        startTicking();
    }

    // A plain stream of the server (not a peer's, a group's or a direct
    // publisher's).
    private function serverStream():Boolean {
        return !m_local && !m_peer && !m_group && !m_directPublisher;
    }

    // The server hears the stream's buffer time (user control event 3,
    // SetBufferLength: the stream id and the time in milliseconds).
    private function sendBufferLength():void {
        if (!serverStream() || m_streamId <= 0) return;
        var b:ByteArray = new ByteArray();
        b.writeShort(3);
        b.writeUnsignedInt(m_streamId);
        b.writeUnsignedInt(uint(Math.min(Math.round(m_bufferTime * 1000), 4294967295)));
        m_connection.sendUserControl(b);
    }

    private native function engineOpen(swfVersion:int):Boolean;
    private native function engineDestroy():void;
    private native function engineServerStream(connection:int, streamId:int, amf3:Boolean):void;
    private native function enginePlay(kind:int):void;
    private native function engineFeed(bytes:ByteArray, bytesTotal:Number):void;
    private native function engineEnd(failed:Boolean):void;
    private native function enginePush(type:int, timestamp:Number, payload:ByteArray):void;
    private native function engineCount(type:int, length:Number):void;
    private native function engineReportUrl(url:String):void;
    private native function engineReportFileUrl(name:String):void;
    private native function engineRestart():void;
    private native function engineStreamBegin(keepLists:Boolean):void;
    private native function engineCutAt(time:Number, markEnd:Boolean):void;
    private native function engineMark(kind:int):void;
    private native function engineStep(frames:int):Boolean;
    private native function engineBackBufferTime(ms:Number):void;
    private native function engineSeekInBuffer(ms:Number):Boolean;
    private native function engineFeedHorizon(ms:Number):void;
    private native function engineAppend(bytes:ByteArray, into:ByteArray):Array;
    private native function engineAppendAction(action:int):void;
    private native function engineSeek(ms:Number, into:ByteArray):Array;
    private native function enginePause(how:int, into:ByteArray):Array;
    private native function engineClose():void;
    // Ends the play only; the statistics stay for the close.
    private native function engineStop():void;
    // The playback starts afresh: the rendering rate's samples go.
    private native function engineResetRenderingRate():void;
    private native function engineBufferTime(ms:Number):void;
    private native function engineBufferTimeMax(ms:Number):void;
    private native function engineRecorded(recorded:Boolean):void;
    private native function engineSoundAccess(verdict:int, url:String):void;
    private native function engineSoundTransform(volume:int, ll:int, lr:int, rl:int, rr:int):void;
    private native function engineTick(now:Number, into:ByteArray):Array;
    private native function engineEndFrame():void;
    private native function engineFigures():Array;
    private native function enginePlatform(url:String, base:String):Boolean;

    // The StageVideo plane that shows the stream, when there is one: movie
    // files and live stream playlists then go to the platform video player.
    player_internal var m_stageVideo:StageVideo = null;
    player_internal function platformVideoSize(i:int):int {
        return m_metaData != null ? int(i == 0 ? m_metaData.width : m_metaData.height) : 0;
    }

    // A name the platform player takes: its text up to the first "?" ends
    // in ".m3u8" (and is longer) or in one of the movie file extensions.
    private static function platformName(name:String):Boolean {
        var q:int = name.indexOf("?");
        var t:String = (q < 0 ? name : name.substr(0, q)).toLowerCase();
        if (t.length >= 6 && t.substr(t.length - 5) == ".m3u8") return true;
        if (t.length < 5) return false;
        var ext:String = t.substr(t.length - 4);
        var list:String = ".mov.m4v.mp4.f4v.3gp.3g2.m4a";
        for (var i:int = 0; i < list.length; i += 4)
            if (list.substr(i, 4) == ext) return true;
        return false;
    }

    // The connection closed: the stream is gone with it.
    player_internal function connectionGone():void {
        engineServerStream(0, 0, false);
        stopDownload();
        stopTicking();
        // The stream closes with it: its report line is written.
        if (m_engine) engineClose();
        engineDestroy();
        m_engine = false;
        m_valid = false;
        m_playing = false;
    }

    private function valid():void {
        if (!m_valid) PlayerGlue.throwError(Error, 2154);
    }

    private function figure(i:int):Number {
        if (!m_engine) return 0;
        return engineFigures()[i];
    }

    // ---- play ---------------------------------------------------------
    public function play(...args):void {
        if (args.length == 0) PlayerGlue.throwError(ArgumentError, 2001, "0", "1");
        var first:* = args[0];
        var name:String = String(first);
        valid();
        if (m_group) {
            groupPlay(first);
            return;
        }
        if (m_peer) {
            // Played from the far peer: its publisher answers (its sound
            // and pictures start the engine when they come).
            m_generation++;
            clearInfo();
            m_playing = true;
            m_peerMedia = false;
            if (m_streamId != 0) sendStreamCommand("play", args);
            return;
        }
        if (!m_local) {
            playFromServer(args);
            return;
        }
        if (m_swfVersion < 10 || first is String) checkLocalName(name);
        var appending:Boolean = first === null && m_swfVersion >= 10;
        if (!appending && !(first is String)) return;
        startLocal(appending, false);
        if (!m_engine) return;
        engineBufferTime(m_bufferTime * 1000);
        engineResetRenderingRate();
        if (appending) {
            engineReportUrl(m_connection.uri);
            enginePlay(2);
            m_resourceName = null;
            startTicking();
            return;
        }
        m_resourceName = name;
        m_uri = name;
        // Relative names are beside the content that plays them.
        m_playBase = PlayerGlue.urlOfContext(PlayerGlue.currentContext());
        m_onPlatform = false;
        if (m_stageVideo != null && platformName(name) && enginePlatform(name, m_playBase)) {
            m_onPlatform = true;
            startTicking();
            return;
        }
        // Other names may still be found to be the platform player's.
        m_sniffHead = m_stageVideo != null ? new ByteArray() : null;
        engineReportFileUrl(name);
        enginePlay(1);
        startTicking();
        download(name);
    }

    // A name played over a connection made to null: never a script URL,
    // and only where the sandbox of the calling content lets it read.
    private function checkLocalName(name:String):void {
        if (name.substr(0, 11).toLowerCase() == "asfunction:") PlayerGlue.throwError(SecurityError, 2157, name);
        var refusal:Array = playCheck(name);
        if (refusal != null && refusal[0] != 0)
            PlayerGlue.throwError(SecurityError, refusal[1], refusal[2], refusal[3], refusal[4], refusal[5], refusal[6]);
    }

    // What every play over a connection made to null starts from.
    private function startLocal(appending:Boolean, preload:Boolean):void {
        m_hardwareDecoderSettable = false;
        m_generation++;
        stopDownload();
        clearInfo();
        m_heldEnd = null;
        m_endHandled = false;
        m_appendMode = appending;
        m_preload = preload;
        m_playing = true;
        m_localPlayed = true;
    }

    private function download(name:String):void {
        var stream:URLStream = new URLStream();
        stream.m_media = true;
        stream.addEventListener(ProgressEvent.PROGRESS, downloadProgress);
        stream.addEventListener(Event.COMPLETE, downloadComplete);
        stream.addEventListener(IOErrorEvent.IO_ERROR, downloadFailed);
        stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, downloadFailed);
        m_download = stream;
        try {
            stream.load(new URLRequest(name));
        } catch (e:Error) {
            stopDownload();
            engineEnd(true);
        }
    }

    public function play2(param:NetStreamPlayOptions):void {
        if (param == null) PlayerGlue.throwError(ArgumentError, 2001, "0", "1");
        // Any play2 but a "stop" (in any case) needs a name; without one
        // nothing happens.
        var transition:String = param.transition;
        var stop:Boolean = transition != null && transition.toLowerCase() == "stop";
        if (param.streamName == null && !stop) return;
        valid();
        if (!m_local) {
            if (m_peer) return;
            if (m_directPublisher) {
                localStatus("error", "NetStream.Play.Failed");
                return;
            }
            if (stop) playFromServer([false]);
            else play2Server(param);
            return;
        }
        // A connection made to null plays the name afresh from its
        // beginning: the transition (also "stop"), start, len and offset
        // are not looked at. Without a name nothing happens.
        if (param.streamName != null) play(param.streamName);
    }

    // play2 on a server stream: "reset" (also a transition that is no text)
    // and "append" become plays, "switch", "swap", "resume" and any other
    // transition go to the server as "play2" with the options, every member
    // and dynamic property of them (its answer, "NetStream.Play.Transition",
    // comes back as a status).
    private function play2Server(param:NetStreamPlayOptions):void {
        var transition:String = param.transition is String ? param.transition : "reset";
        var start:Number = param.start, len:Number = param.len;
        // Nothing buffered and nothing played: a resume starts afresh.
        if (transition == "resume" && figure(2) == 0 && figure(0) == 0) transition = "reset";
        if (transition == "reset" || transition == "append") {
            var name:String = param.streamName;
            if (transition == "append") {
                playFromServer([name], [name, isNaN(start) ? -2 : start * 1000, isNaN(len) ? -1 : len * 1000, false]);
                return;
            }
            if (!isNaN(len)) playFromServer([name, isNaN(start) ? -2 : start, len]);
            else if (!isNaN(start)) playFromServer([name, start]);
            else playFromServer([name]);
            return;
        }
        var options:Object = {streamName: param.streamName, oldStreamName: param.oldStreamName, start: start,
                              len: len, offset: param.offset, transition: param.transition};
        for (var key:String in param) options[key] = param[key];
        if (transition == "resume") {
            // The server goes on from the end of what is buffered.
            options.offset = figure(19) / 1000;
        } else if (transition == "switch" && !isNaN(param.offset)) {
            var time:Number = figure(0) / 1000;
            if (param.offset < 0) {
                // From what is shown now, past what is buffered (at most 3 s).
                options.offset = time + Math.min(figure(2) / 1000, 3);
                // A server that made switches before makes this one too:
                // nothing past the switch point plays until it does.
                if (m_bufferTime > 0 && m_connection.switchAnswered) engineFeedHorizon(Math.floor(options.offset * 1000));
            } else if (param.offset <= time) {
                localStatus("error", "NetStream.Play.Failed", "Switch offset is earlier than current stream time");
                return;
            }
        }
        if (transition == "switch") m_transition = true;
        streamCommand("play2", [options]);
    }


    // Reads the data messages at the head of the named file (its metadata)
    // without playing it: the client hears them at once, then its
    // onPlayStatus with "NetStream.Play.Complete".
    public function preloadEmbeddedData(param:NetStreamPlayOptions):void {
        if (param == null) PlayerGlue.throwError(ArgumentError, 2001, "0", "1");
        valid();
        if (!m_local) PlayerGlue.throwError(Error, 2037);
        var name:String = param.streamName;
        if (name == null) return;
        checkLocalName(name);
        startLocal(false, true);
        if (!m_engine) return;
        m_resourceName = name;
        m_uri = name;
        m_onPlatform = false;
        engineReportFileUrl(name);
        enginePlay(5);
        startTicking();
        download(name);
    }

    private function preloadEnded():void {
        m_preload = false;
        m_playing = false;
        stopDownload();
        callClient("onPlayStatus", [createOnPlayStatusCompleteObject()]);
    }

    private function downloadProgress(e:ProgressEvent):void {
        pullDownload(e.bytesTotal);
    }

    private function downloadComplete(e:Event):void {
        pullDownload(0, true);
        if (m_download == null) return;
        stopDownload();
        engineEnd(false);
    }

    private function downloadFailed(e:Event):void {
        stopDownload();
        engineEnd(true);
    }

    private function pullDownload(total:Number, ended:Boolean = false):void {
        if (m_download == null) return;
        var n:uint = m_download.bytesAvailable;
        if (n == 0) return;
        if (m_chunk == null) m_chunk = new ByteArray();
        m_chunk.length = 0;
        m_download.readBytes(m_chunk, 0, n);
        if (m_sniffHead != null && handedToPlatform(ended)) return;
        engineFeed(m_chunk, total);
        m_chunk.length = 0;
    }

    // A stream on a StageVideo plane whose download turns out to be a movie
    // file or a live stream playlist, whatever its name, goes to the
    // platform video player (from the same name) in place of the download.
    private var m_sniffHead:ByteArray = null;
    private var m_playBase:String = null;
    private function handedToPlatform(ended:Boolean):Boolean {
        var head:ByteArray = m_sniffHead;
        head.position = head.length;
        head.writeBytes(m_chunk, 0, Math.min(m_chunk.length, 8 - head.length));
        if (head.length < 8 && !ended) return false;
        m_sniffHead = null;
        var box:String = "";
        var text:String = "";
        for (var i:int = 0; i < head.length; i++) {
            if (i >= 4) box += String.fromCharCode(head[i]);
            if (i < 7) text += String.fromCharCode(head[i]);
        }
        if (box != "ftyp" && box != "moov" && box != "wide" && text != "#EXTM3U") return false;
        if (m_stageVideo == null) return false;
        stopDownload();
        m_chunk.length = 0;
        if (enginePlatform(m_resourceName, m_playBase)) m_onPlatform = true;
        else engineEnd(true);
        return true;
    }

    private function stopDownload():void {
        m_sniffHead = null;
        if (m_download == null) return;
        var stream:URLStream = m_download;
        m_download = null;
        stream.removeEventListener(ProgressEvent.PROGRESS, downloadProgress);
        stream.removeEventListener(Event.COMPLETE, downloadComplete);
        stream.removeEventListener(IOErrorEvent.IO_ERROR, downloadFailed);
        stream.removeEventListener(SecurityErrorEvent.SECURITY_ERROR, downloadFailed);
        try {
            stream.close();
        } catch (e:Error) {}
    }

    // ---- appended bytes -------------------------------------------------
    public function appendBytes(bytes:ByteArray):void {
        valid();
        if (!m_appendMode || bytes == null) PlayerGlue.throwError(TypeError, 2004);
        // The client hears of the seek points while the bytes are read;
        // bytes appended from its handlers then are ignored.
        if (m_appendBusy) return;
        m_appendBusy = true;
        try {
            var into:ByteArray = new ByteArray();
            raise(engineAppend(bytes, into), into);
        } finally {
            m_appendBusy = false;
        }
    }

    public function appendBytesAction(netStreamAppendBytesAction:String):void {
        valid();
        if (!m_appendMode || netStreamAppendBytesAction == null) PlayerGlue.throwError(TypeError, 2004);
        if (netStreamAppendBytesAction == NetStreamAppendBytesAction.RESET_BEGIN) engineAppendAction(1);
        else if (netStreamAppendBytesAction == NetStreamAppendBytesAction.RESET_SEEK) engineAppendAction(2);
        else if (netStreamAppendBytesAction == NetStreamAppendBytesAction.END_SEQUENCE) engineAppendAction(3);
        else PlayerGlue.throwError(TypeError, 2004);
    }

    // ---- control --------------------------------------------------------
    public function seek(offset:Number):void {
        valid();
        var target:Number = offset * 1000;
        // A publisher's seek is the server's to answer, as given.
        if (m_publishing && !m_local && !m_directPublisher && !m_group) {
            streamCommand("seek", [target]);
            return;
        }
        // A stream that plays nothing asks the server, and plays what it
        // sends from then on.
        if (serverStream() && !m_playing) {
            startServerPlay(null, false);
            m_serverPlayStarted = true;
            streamCommand("seek", [target]);
            return;
        }
        if (!m_engine || !m_playing) return;
        if (target >= 0) m_endHandled = false;
        var into:ByteArray = new ByteArray();
        raise(engineSeek(target, into), into);
        if (m_local) return;
        var before:Number = figure(0);
        if (target >= 0 && inBufferSeekActive() && engineSeekInBuffer(target)) {
            // Served from the buffer: the server hears where the stream went
            // ("seekRaw") and keeps or stops sending.
            streamCommand("seekRaw", [target]);
            var buffered:Number = figure(2);
            if (target >= before && buffered < m_bufferTime * 1000 && m_recorded && !m_transition)
                setTransmit(true);
            else if (!m_serverPaused && buffered > Math.max(3 * m_bufferTime * 1000, 90000))
                setTransmit(false);
            return;
        }
        // Any other target (also a negative one) is the server's: a pause
        // still buffering goes to it before the seek.
        if (m_pausePending && m_serverPaused) {
            m_pausePending = false;
            sendPause([true, figure(19)]);
        }
        m_resumeBuffered = false;
        streamCommand("seek", [target]);
    }

    public function pause():void { pauseAs(1); }
    public function resume():void { pauseAs(0); }
    public function togglePause():void { pauseAs(-1); }

    private function pauseAs(how:int):void {
        valid();
        // What the call names: true, false or (toggle) undefined, and the
        // stream time in milliseconds.
        var flag:* = how < 0 ? undefined : how == 1;
        var callTime:Number = figure(0);
        // A publisher's pause is the server's to answer, as given.
        if (m_publishing && !m_local && !m_directPublisher && !m_group) {
            streamCommand("pause", [flag, callTime]);
            return;
        }
        var was:Boolean = m_serverPaused;
        var wanted:Boolean = how < 0 ? !was : how == 1;
        if (serverStream() && !m_playing) {
            // A stream that plays nothing asks the server; resumed, it
            // plays what the server sends from then on.
            if (!wanted) {
                startServerPlay(null, false);
                m_serverPlayStarted = true;
            }
            m_serverPaused = wanted;
            streamCommand("pause", [flag, callTime]);
            return;
        }
        if (!m_engine || !m_playing) return;
        var into:ByteArray = new ByteArray();
        raise(enginePause(how, into), into);
        if (m_local) return;
        m_serverPaused = wanted;
        // Without a buffer of a recorded stream the server hears every
        // pause and resume as the call made it, also one that changes
        // nothing here.
        if (!bufferedServerPlay()) {
            streamCommand("pause", [flag, callTime]);
            return;
        }
        // A buffered recorded play shows its pause itself (the server's
        // notice of each "pause" it was sent is not shown) and, paused,
        // goes on buffering: the server hears "pauseRaw" and keeps sending
        // until the buffer holds what a pause may keep. A pause or resume
        // that changes nothing is told and sent as well.
        var flowSent:Boolean = false;
        if (wanted == was && !wanted) {
            m_resumeBuffered = true;
            flowSent = true;
        } else if (wanted && !was) {
            m_resumeBuffered = true;
        }
        var wholeSeconds:Number = Math.floor(callTime / 1000) * 1000;
        if (m_ownNotices == null) m_ownNotices = [];
        if (wanted) {
            m_ownNotices.push("NetStream.Pause.Notify");
            if (figure(2) <= Math.max(2 * m_bufferTime * 1000, 600000)) {
                // A server may answer "pauseRaw" as a pause, with a
                // notice of its own: that one is not shown either.
                m_pauseCommands++;
                streamCommand("pauseRaw", [true, wholeSeconds]);
                if (!was) m_pausePending = true;
            } else {
                engineRestart();
                sendPause([flag, callTime]);
            }
            return;
        }
        if (m_pausePending) {
            // The server never stopped: the play goes on from the buffer.
            if (!m_resumeBuffered) engineRestart();
            m_ownNotices.push("NetStream.Unpause.Notify", "NetStream.Play.Start");
            streamCommand("pauseRaw", [false, wholeSeconds]);
        } else {
            // The server was told to stop (or the stream did not pause): it
            // sends again from where the buffer ends.
            m_ownNotices.push("NetStream.Unpause.Notify");
            if (m_resumeBuffered && !flowSent) m_ownNotices.push("NetStream.Play.Start");
            streamCommand("pause", [false, figure(19)]);
            m_resumeSent = true;
        }
        m_pausePending = false;
    }

    // A pause the server hears as "pause" (its notice of it is not shown).
    private function sendPause(args:Array):void {
        m_pauseCommands++;
        streamCommand("pause", args);
    }

    // Once a frame: a stream buffering on pause asks the server to stop once
    // it holds min(max(2 x buffer time, 60 s), maxPauseBufferTime).
    private function pausedBuffering():void {
        if (!m_pausePending || !m_serverPaused || !bufferedServerPlay()) return;
        var limit:Number = Math.min(Math.max(2 * m_bufferTime * 1000, 60000), m_maxPauseBufferTime * 1000);
        if (figure(2) < limit) return;
        m_pausePending = false;
        sendPause([true, figure(19)]);
    }

    public function close():void {
        valid();
        m_generation++;
        stopDownload();
        stopTicking();
        if (m_group) {
            if (m_publishName != null) groupPublish(null);
            m_connection.dropStreamStatus(this);
            m_connection.closePeerStream(m_streamId);
            m_connection.forgetPeerStream(m_streamId);
            m_streamId = 0;
        } else if (m_peer) {
            if (m_playing && !m_incomingPeer) sendStreamCommand("closeStream", []);
            leaveDirectPublisher(false);
            m_connection.closePeerStream(m_streamId);
            m_connection.forgetPeerStream(m_streamId);
        } else if (m_directPublisher && m_publishName != null) {
            unpublish();
        } else if (!m_local && (m_playing || m_publishing)) {
            // What the stream sent goes before the server hears it close.
            stopPublishing();
            streamCommand("closeStream", []);
        }
        stopPublishing();
        m_ownNotices = null;
        m_pausePending = false;
        m_resumeBuffered = m_resumeSent = false;
        m_awaitServerStart = false;
        m_appendMode = false;
        m_pendingCommands = null;
        m_audioAccessGranted = m_videoAccessGranted = false;
        m_maxPauseBufferTime = 600;
        forgetPlay();
        // The plane that showed the stream shows nothing now.
        if (m_stageVideo != null) m_stageVideo.refresh();
    }

    // The playback is reset before the close: no rendering rate is left
    // for the report line.
    public function dispose():void {
        valid();
        if (m_engine) engineResetRenderingRate();
        close();
    }

    // Shows the picture a number of frames away (back or ahead), from what
    // is buffered and what was played, when the server can serve steps.
    public function step(frames:int):void {
        valid();
        if (!m_engine || !m_playing || frames == 0 || m_local || m_peer || m_group || m_bufferTime <= 0) return;
        if ((m_connection.serverCapabilities & 0x40) == 0) return;
        engineStep(frames);
    }
    // What the far end sends this stream: the server (or the publishing
    // peer) is asked; a direct publisher and a stream of a connection made
    // to null ask nobody.
    public function receiveAudio(flag:Boolean):void { valid(); receiveCommand("receiveAudio", flag); }
    public function receiveVideo(flag:Boolean):void { valid(); receiveCommand("receiveVideo", flag); }
    public function receiveVideoFPS(FPS:Number):void { valid(); receiveCommand("receiveVideo", FPS); }
    private function receiveCommand(name:String, value:*):void {
        if (m_local || m_directPublisher) return;
        if (m_peer) {
            if (m_streamId != 0) sendStreamCommand(name, [value]);
            return;
        }
        streamCommand(name, [value]);
    }
    public function publish(name:String = null, type:String = null):void {
        valid();
        if (m_incomingPeer) {
            // The stream of a subscribing peer only plays.
            localStatus("error", "NetStream.Publish.Failed");
            return;
        }
        if (m_group) {
            groupPublish(name);
            return;
        }
        if (!m_directPublisher) {
            if (!m_local && !m_peer) publishToServer(name, type);
            return;
        }
        if (name == null) {
            if (m_publishName != null) unpublish();
            stopPublishing();
            return;
        }
        if (name == "") {
            localStatus("error", "NetStream.Publish.BadName");
            return;
        }
        var path:String = name.charAt(0) == "/" ? name : "/" + name;
        // One publisher per name: another one of this connection stops.
        for each (var other:NetStream in m_connection.directPublishers) {
            if (other == this || other.m_publishName != path) continue;
            other.unpublish();
            other.close();
        }
        var oldShown:String = (m_publishName == null || m_publishName == "" ? "NULL" : m_publishName.substr(1)) +
                              " is now unpublished.";
        if (m_publishName != null) localStatus("status", "NetStream.Unpublish.Success", oldShown);
        m_publishName = path;
        var shown:String = path.substr(1) + " is now published.";
        // The subscribers of the old name wait among the unconnected streams.
        var old:Array = m_peerStreams;
        m_peerStreams = null;
        for each (var gone:NetStream in old) {
            if (gone == null) continue;
            gone.sendStatusCommand("status", "NetStream.Play.UnpublishNotify", oldShown);
            if (!gone.m_peerGone) m_connection.unconnectedList.push(gone);
        }
        // Peers that asked for this name before it was published get it now.
        var accepted:int = 0;
        for each (var sub:NetStream in waitingSubscribers(path)) {
            if (!callOnPeerConnect(sub)) {
                sub.sendStatusCommand("error", "NetStream.Play.Failed");
                continue;
            }
            var u:Array = m_connection.unconnectedList;
            var at:int = u.indexOf(sub);
            if (at >= 0) {
                u.splice(at, 1);
                peerStreamList.push(sub);
            }
            sub.sendStreamBegin(this);
            sub.sendStatusCommand("status", "NetStream.Play.PublishNotify", shown);
            accepted++;
        }
        propagateReliability(7);
        if (accepted > 0) sendStatusCommand("status", "NetStream.Play.PublishNotify", shown);
        startPublishing();
        localStatus("status", "NetStream.Publish.Start", shown);
    }

    // ---- publishing: the camera and microphone attached send their media
    // on the stream (the engine stamps and sends them once a tick).
    private var m_publishing:Boolean = false;
    private var m_camera:Camera = null;
    private var m_microphone:Microphone = null;

    private native function enginePublish(on:Boolean):void;
    private native function enginePublishTargets(connection:int, streams:ByteArray, direct:Boolean):void;
    private native function engineAttachCamera(camera:Camera, snapshotMilliseconds:int):void;
    private native function engineAttachMicrophone(handle:int):void;
    private native function enginePublishData(type:int, payload:ByteArray):void;

    // A stream of a server connection publishes by the server's command; a
    // playing stream stops playing first.
    private function publishToServer(name:String, type:String):void {
        // A playing stream is closed first: it writes its report line and
        // its statistics start again.
        if (m_playing || m_stopped) {
            streamCommand("closeStream", []);
            m_audioAccessGranted = m_videoAccessGranted = false;
            forgetPlay();
        }
        // A null name is a publish like any other: the server is told and
        // decides, and what the camera and microphone make goes on out.
        var args:Array = [name];
        if (type) args.push(type);
        startPublishing();
        streamCommand("publish", args);
    }

    private function startPublishing():void {
        m_publishing = true;
        if (!m_engine) return;
        engineBufferTime(m_bufferTime * 1000);
        enginePublish(true);
        publishTargets();
        startTicking();
    }

    private function stopPublishing():void {
        if (!m_publishing) return;
        m_publishing = false;
        if (m_engine) enginePublish(false);
    }

    // Where the media go: the server stream, or each subscriber of a
    // direct publisher that is not paused, each with what it wants (bit 1
    // sound, bit 2 pictures).
    private function publishTargets():void {
        if (!m_engine || !m_publishing) return;
        var ids:ByteArray = new ByteArray();
        if (m_directPublisher) {
            for each (var sub:NetStream in m_peerStreams)
                if (sub != null && !sub.peerPaused && sub.m_streamId != 0) {
                    ids.writeInt(sub.m_streamId);
                    ids.writeByte((sub.m_receiveAudio ? 1 : 0) | (sub.m_receiveVideo ? 2 : 0));
                }
        } else if (m_streamId != 0) {
            ids.writeInt(m_streamId);
            ids.writeByte(3);
        }
        enginePublishTargets(m_connection.rtmpId, ids, m_directPublisher);
    }

    // The peer streams of the connection that play the path: those waiting
    // among the unconnected streams and those of other publishers.
    private function waitingSubscribers(path:String):Array {
        var out:Array = [];
        for each (var s:NetStream in m_connection.unconnectedList)
            if (s != null && s.m_playName == path && !s.m_peerGone) out.push(s);
        for each (var p:NetStream in m_connection.directPublishers)
            if (p != this)
                for each (var t:NetStream in p.m_peerStreams)
                    if (t != null && t.m_playName == path && out.indexOf(t) < 0) out.push(t);
        return out;
    }

    // The subscribers are told and wait among the unconnected streams, still
    // asking for the name: publishing it again serves them again.
    private function unpublish():void {
        var shown:String = (m_publishName == null || m_publishName == "" ? "NULL" : m_publishName.substr(1)) +
                           " is now unpublished.";
        m_publishName = null;
        var subscribers:Array = m_peerStreams;
        m_peerStreams = null;
        for each (var sub:NetStream in subscribers) {
            if (sub == null) continue;
            sub.sendStatusCommand("status", "NetStream.Play.UnpublishNotify", shown);
            if (!sub.m_peerGone) m_connection.unconnectedList.push(sub);
        }
        localStatus("status", "NetStream.Unpublish.Success", shown);
    }

    // A data message: to every subscriber of a direct publisher, or to the
    // far peer of a peer stream.
    public function send(handlerName:String, ...rest):void {
        valid();
        if (!m_directPublisher && !m_peer && !m_publishing) return;
        var b:ByteArray = amf0Message();
        b.writeObject(handlerName);
        for each (var a:* in rest) b.writeObject(a);
        if (!m_directPublisher && !m_peer) {
            // A server publisher's data goes in order with its media: on
            // an AMF3 connection as type 15, its AMF0 values behind a zero
            // byte.
            if (!m_engine) return;
            if (m_connection.objectEncoding >= 3) {
                var z:ByteArray = amf0Message();
                z.writeByte(0);
                z.writeBytes(b);
                enginePublishData(15, z);
            } else {
                enginePublishData(18, b);
            }
            return;
        }
        if (m_peer) {
            m_connection.sendStreamMessage(m_streamId, 18, b);
            return;
        }
        for each (var sub:NetStream in m_peerStreams)
            if (sub != null && !sub.peerPaused) sub.m_connection.sendStreamMessage(sub.m_streamId, 18, b);
    }
    public function attach(connection:NetConnection):void { valid(); }
    public function attachAudio(microphone:*):void {
        valid();
        m_microphone = microphone as Microphone;
        if (m_engine) engineAttachMicrophone(m_microphone != null ? m_microphone.handle : 0);
    }
    public function attachCamera(theCamera:*, snapshotMilliseconds:int = -1):void {
        valid();
        m_camera = theCamera as Camera;
        if (m_engine) engineAttachCamera(m_camera, snapshotMilliseconds);
    }
    public function onPeerConnect(subscriber:NetStream):Boolean { return true; }

    // ---- figures ------------------------------------------------------
    public function get time():Number { valid(); return figure(0) / 1000; }
    public function get bufferLength():Number { valid(); return figure(2) / 1000; }
    public function get bytesLoaded():uint { valid(); return figure(3); }
    public function get bytesTotal():uint { valid(); return figure(4); }
    public function get decodedFrames():uint { valid(); return figure(5); }
    public function get currentFPS():Number { valid(); return figure(6); }
    public function get audioCodec():uint { valid(); return figure(7); }
    public function get videoCodec():uint { valid(); return figure(8); }
    public function get liveDelay():Number { valid(); return figure(27) / 1000; }
    public function get backBufferLength():Number { valid(); return m_engine && inBufferSeekActive() ? engineFigures()[26] / 1000 : 0; }

    public function get bufferTime():Number {
        valid();
        return m_engine && m_local ? figure(1) / 1000 : m_bufferTime;
    }
    public function set bufferTime(value:Number):void {
        valid();
        if (!(value > 0)) value = 0;
        var changed:Boolean = value != m_bufferTime;
        m_bufferTime = value;
        if (m_engine) engineBufferTime(value * 1000);
        if (changed) sendBufferLength();
        // Unbuffered, a server play's end is not seen here: a held
        // play-complete notice is told at once rather than lost.
        if (value == 0 && !m_local && m_heldEnd != null) {
            var end:Array = m_heldEnd;
            m_heldEnd = null;
            raiseData(end[0], end[1], end[2]);
        }
    }

    public function get bufferTimeMax():Number { valid(); return m_bufferTimeMax; }
    public function set bufferTimeMax(value:Number):void {
        valid();
        if (!(value > 0)) value = 0;
        // Kept only where a play can fall behind its source: one with a
        // buffer time, of appended bytes or of a stream that is neither a
        // recorded one nor a file.
        if (!bufferTimeMaxApplies()) return;
        m_bufferTimeMax = value;
        if (m_engine) engineBufferTimeMax(value * 1000);
    }
    private function bufferTimeMaxApplies():Boolean {
        if (!m_local) return m_bufferTime > 0 && !m_recorded;
        if (!m_engine || figure(1) <= 0) return false;
        return m_appendMode || !m_localPlayed;
    }

    public function get maxPauseBufferTime():Number { valid(); return m_maxPauseBufferTime; }
    public function set maxPauseBufferTime(value:Number):void { valid(); m_maxPauseBufferTime = value > 0 ? value : 0; }
    public function get backBufferTime():Number { valid(); return m_backBufferTime; }
    public function set backBufferTime(value:Number):void {
        valid();
        m_backBufferTime = value > 0 ? value : 0;
        if (m_engine) engineBackBufferTime(m_backBufferTime * 1000);
    }
    public function get inBufferSeek():Boolean { valid(); return inBufferSeekActive(); }
    public function set inBufferSeek(value:Boolean):void { valid(); m_inBufferSeek = value; }

    public function get checkPolicyFile():Boolean { valid(); return m_checkPolicyFile; }
    public function set checkPolicyFile(value:Boolean):void { valid(); m_checkPolicyFile = value; }

    public function get objectEncoding():uint {
        valid();
        return m_connection != null ? m_connection.objectEncoding : NetConnection.defaultObjectEncoding;
    }

    public function get client():Object { return m_client == null ? this : m_client; }
    public function set client(value:Object):void {
        PlayerGlue.checkClient(value);
        m_client = value === this ? null : value;
    }

    public function get useHardwareDecoder():Boolean { valid(); return m_useHardwareDecoder; }
    public function set useHardwareDecoder(value:Boolean):void {
        valid();
        if (!m_hardwareDecoderSettable) PlayerGlue.throwError(Error, 2037);
        m_useHardwareDecoder = value;
    }

    public function get useJitterBuffer():Boolean { valid(); return m_useJitterBuffer; }
    public function set useJitterBuffer(value:Boolean):void { valid(); m_useJitterBuffer = value; }

    public function get soundTransform():SoundTransform {
        valid();
        var t:SoundTransform = new SoundTransform();
        if (m_soundTransform != null) {
            t.volume = m_soundTransform.volume;
            t.leftToLeft = m_soundTransform.leftToLeft;
            t.leftToRight = m_soundTransform.leftToRight;
            t.rightToRight = m_soundTransform.rightToRight;
            t.rightToLeft = m_soundTransform.rightToLeft;
        }
        return t;
    }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) return;
        valid();
        // Kept in whole percent: what is read back is what plays.
        var volume:int = int(value.volume * 100), ll:int = int(value.leftToLeft * 100);
        var lr:int = int(value.leftToRight * 100), rl:int = int(value.rightToLeft * 100);
        var rr:int = int(value.rightToRight * 100);
        var t:SoundTransform = new SoundTransform();
        t.volume = volume / 100;
        t.leftToLeft = ll / 100;
        t.leftToRight = lr / 100;
        t.rightToRight = rr / 100;
        t.rightToLeft = rl / 100;
        m_soundTransform = t;
        if (m_engine) engineSoundTransform(volume, ll, lr, rl, rr);
    }

    public function get audioReliable():Boolean { valid(); return m_audioReliable; }
    public function set audioReliable(value:Boolean):void { setReliable(1, value); }
    public function get videoReliable():Boolean { valid(); return m_videoReliable; }
    public function set videoReliable(value:Boolean):void { setReliable(2, value); }
    public function get dataReliable():Boolean { valid(); return m_dataReliable; }
    public function set dataReliable(value:Boolean):void { setReliable(4, value); }
    // Bits 1 audio, 2 video, 4 data: what script set on this stream itself.
    private var m_reliableSet:int = 0;
    private function setReliable(bit:int, value:Boolean):void {
        valid();
        m_reliableSet |= bit;
        takeReliable(bit, value);
        propagateReliability(bit);
    }
    private function takeReliable(bit:int, value:Boolean):void {
        if (bit == 1) m_audioReliable = value;
        else if (bit == 2) m_videoReliable = value;
        else m_dataReliable = value;
        reliabilityChanged();
    }
    // A direct publisher's subscribers send with its reliability, each kind
    // (the bits given) unless script set that kind on the subscriber itself.
    private function propagateReliability(which:int):void {
        for each (var sub:NetStream in m_peerStreams) {
            if (sub == null) continue;
            for (var bit:int = 1; bit <= 4; bit <<= 1) {
                if (!(which & bit) || (sub.m_reliableSet & bit)) continue;
                sub.takeReliable(bit, bit == 1 ? m_audioReliable : bit == 2 ? m_videoReliable : m_dataReliable);
            }
        }
    }
    private function reliabilityChanged():void {
        if (m_connection != null)
            m_connection.setStreamReliability(m_streamId, (m_audioReliable ? 1 : 0) | (m_videoReliable ? 2 : 0) |
                                                          (m_dataReliable ? 4 : 0));
    }

    // Sample access is for streams published over an RTMFP connection: the
    // subscribers are told it when they start playing.
    private function sampleAccessAllowed():void {
        needConnected();
        valid();
        if (!m_connection.isRtmfp || !m_directPublisher || m_publishName == null)
            PlayerGlue.throwError(ArgumentError, 2154);
    }
    public function get audioSampleAccess():Boolean { sampleAccessAllowed(); return m_audioSampleAccess; }
    public function set audioSampleAccess(value:Boolean):void { sampleAccessAllowed(); m_audioSampleAccess = value; }
    public function get videoSampleAccess():Boolean { sampleAccessAllowed(); return m_videoSampleAccess; }
    public function set videoSampleAccess(value:Boolean):void { sampleAccessAllowed(); m_videoSampleAccess = value; }

    public function get farID():String {
        valid();
        needConnected();
        if (!m_peer) return streamSessionText(1);
        var id:String = m_connection.peerText(1, m_streamId);
        return id != "" ? id : m_farID;
    }
    public function get nearNonce():String { valid(); needConnected(); return m_peer ? m_connection.peerText(2, m_streamId) : streamSessionText(2); }
    public function get farNonce():String { valid(); needConnected(); return m_peer ? m_connection.peerText(3, m_streamId) : streamSessionText(3); }
    // A stream of the server is carried by the connection's session; a
    // stream that publishes for direct connections by none of its own.
    private function streamSessionText(what:int):String {
        return m_directPublisher || m_local ? "" : m_connection.peerText(what, 0);
    }
    public function get peerStreams():Array {
        var out:Array = [];
        for each (var s:NetStream in m_peerStreams) if (s != null) out.push(s);
        return out;
    }

    public function get multicastPushNeighborLimit():Number { return multicastParameter(0); }
    public function set multicastPushNeighborLimit(value:Number):void { setMulticastParameter(0, value); }
    public function get multicastWindowDuration():Number { return multicastParameter(1); }
    public function set multicastWindowDuration(value:Number):void { setMulticastParameter(1, value); }
    public function get multicastRelayMarginDuration():Number { return multicastParameter(2); }
    public function set multicastRelayMarginDuration(value:Number):void { setMulticastParameter(2, value); }
    public function get multicastAvailabilityUpdatePeriod():Number { return multicastParameter(3); }
    public function set multicastAvailabilityUpdatePeriod(value:Number):void { setMulticastParameter(3, value); }
    public function get multicastFetchPeriod():Number { return multicastParameter(4); }
    public function set multicastFetchPeriod(value:Number):void { setMulticastParameter(4, value); }
    public function get multicastAvailabilitySendToAll():Boolean { return multicastParameter(5) != 0; }
    public function set multicastAvailabilitySendToAll(value:Boolean):void { setMulticastParameter(5, value ? 1 : 0); }
    // The statistics of the group stream this one publishes or plays; null
    // while there is none.
    public function get multicastInfo():NetStreamMulticastInfo {
        valid();
        if (!m_group) return null;
        var text:String = groupCall("streamInfo");
        if (text == "") return null;
        var v:Array = text.split("\n");
        if (v.length < 19) return null;
        var n:Array = [];
        for (var i:int = 0; i < 19; i++) n.push(Number(v[i]));
        return new NetStreamMulticastInfo(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11],
                                          n[12], n[13], n[14], n[15], n[16], n[17], n[18]);
    }

    public function get videoStreamSettings():Object { return null; }
    public function set videoStreamSettings(value:Object):void {}

    private function needConnected():void {
        if (m_connection == null || !m_connection.connected) PlayerGlue.throwError(ArgumentError, 2126);
    }

    public function get info():NetStreamInfo {
        valid();
        if (m_infoMetaData === undefined) m_infoMetaData = storedData(m_metaDataBody, "onmetadata");
        if (m_infoXmpData === undefined) m_infoXmpData = storedData(m_xmpDataBody, "onxmpdata");
        var f:Array = m_engine ? engineFigures()
                               : [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
        var total:Number = f[15] + f[16] + f[17];
        var p:Array = peerFlowFigures();
        // Live unless recorded: as the server says, or played over a
        // connection made to null (which stays so after a close).
        return new NetStreamInfo(f[20], total, f[21], f[22], f[15], f[23], f[16], f[24], f[17], f[25], f[18],
                                 f[12], f[13], f[14], f[9] / 1000, f[10] / 1000, f[11] / 1000,
                                 p[0], p[1], p[2], m_infoMetaData, m_infoXmpData, m_uri, m_resourceName,
                                 !m_recorded && !m_localPlayed);
    }

    // The smoothed round trip (ms) and the audio and video loss rates of
    // the stream's peer flows; 0 for a stream without any.
    private function peerFlowFigures():Array {
        var t:String = m_connection != null && m_streamId != 0 ? m_connection.peerText(5, m_streamId) : "";
        var v:Array = t.split("\n");
        return v.length == 3 ? [Number(v[0]), Number(v[1]), Number(v[2])] : [0, 0, 0];
    }

    // The play ends and what it left goes (the stored metadata, the name
    // played); the engine closes: the report line is written and the
    // statistics start again.
    private function forgetPlay():void {
        m_playing = m_stopped = m_preload = false;
        m_beforeStart = null;
        m_beforeStartBytes = 0;
        clearInfo();
        m_resourceName = null;
        if (m_engine) engineClose();
    }

    private function clearInfo():void {
        m_metaData = null;
        m_metaDataBody = m_xmpDataBody = null;
        m_infoMetaData = undefined;
        m_infoXmpData = undefined;
    }

    // The value a stored data message gives the info object: its body read
    // again, a fresh object, when it holds exactly the name (in any case)
    // and one value; else null.
    private static function storedData(body:ByteArray, lowerName:String):Object {
        if (body == null) return null;
        var values:Array = readDataValues(body);
        if (values.length != 2 || !(values[0] is String) || String(values[0]).toLowerCase() != lowerName) return null;
        return values[1];
    }

    // The values of a data message (AMF0, at most 64; a data frame set by a
    // publisher loses its "@setDataFrame"); those read before a fault.
    private static function readDataValues(body:ByteArray):Array {
        var data:ByteArray = new ByteArray();
        data.writeBytes(body);
        data.position = 0;
        data.objectEncoding = 0;
        var values:Array = [];
        try {
            while (data.bytesAvailable > 0 && values.length < 64) values.push(data.readObject());
        } catch (e:Error) {}
        if (values.length > 1 && values[0] == "@setDataFrame" && values[1] is String) values.shift();
        return values;
    }

    // A server's (or far peer's) stream: its sound may be read by content
    // (SoundMixer) once the server granted sample access.
    private function applySoundAccess():void {
        if (m_engine && !m_local) engineSoundAccess(m_audioAccessGranted ? 1 : 4, m_uri);
    }

    // "|RtmpSampleAccess": its two booleans grant access to the sound and
    // to the pictures.
    private function takeSampleAccess(args:Array):void {
        m_audioAccessGranted = args.length > 0 && args[0] === true;
        m_videoAccessGranted = args.length > 1 && args[1] === true;
        applySoundAccess();
    }

    // ---- reports --------------------------------------------------------
    private function startTicking():void {
        if (m_ticker != null) return;
        m_ticker = Timer.paced(1);
        m_ticker.addEventListener(TimerEvent.TIMER, tick);
        m_ticker.start();
    }

    private function stopTicking():void {
        if (m_ticker != null) m_ticker.stop();
        m_ticker = null;
    }

    private function tick(e:TimerEvent):void {
        if (!m_engine) return;
        pausedBuffering();
        var generation:int = m_generation;
        // Those of this tick: what their handlers cause comes with the next.
        var notices:Array = m_ownNotices;
        m_ownNotices = null;
        if (notices != null)
            for (var i:int = 0; i < notices.length && generation == m_generation; i++) localStatus("status", notices[i]);
        if (m_publishing && m_directPublisher) publishTargets();
        var into:ByteArray = new ByteArray();
        raise(engineTick(getTimer(), into), into);
        // Seeks made by the handlers of this frame's notices do not count
        // against the next frame's ten.
        engineEndFrame();
        if (m_stageVideo != null) m_stageVideo.refresh();
    }

    // Raises the reports of the engine in order; their payloads are in
    // `payloads`, one after the other.
    private function raise(reports:Array, payloads:ByteArray):void {
        var at:uint = 0;
        var generation:int = m_generation;
        for (var i:int = 0; i < reports.length && generation == m_generation; i++) {
            var r:Array = reports[i];
            var kind:int = r[0];
            var length:uint = r[5];
            if (kind == 0) {
                if (m_preload) {
                    // A preload that cannot read its file ends with the notice.
                    m_preload = m_playing = false;
                    stopDownload();
                }
                raiseStatus(r);
            } else if (kind == 1) {
                var data:ByteArray = new ByteArray();
                if (length > 0) data.writeBytes(payloads, at, length);
                data.position = 0;
                if (m_preload) {
                    if (length == 0) preloadEnded();
                    else raiseData(data, r[6], true);
                } else if (holdsEnd() && holdsPlayComplete(data))
                    m_heldEnd = [data, r[6], !r[9]];
                else
                    raiseData(data, r[6], !r[9]);
            } else if (kind == 2) {
                callClient("onSeekPoint", [r[6], r[7]]);
            } else if (kind == 3) {
                if (m_stageVideo != null) m_stageVideo.renderState(r[1], r[2], r[3]);
            } else if (kind == 4) {
                // A new picture: content from SWF 10 on hears "render".
                if (m_swfVersion >= 10) dispatchEvent(new Event("render"));
            }
            at += length;
        }
    }

    private function raiseStatus(r:Array):void {
        var code:String = r[1];
        var lower:String = code.toLowerCase();
        if (lower == "netstream.play.nosupportedtrackfound" || lower == "netstream.play.filestructureinvalid" ||
            lower == "netstream.play.failed" || lower == "netstream.play.streamnotfound") {
            m_resourceName = null;
            clearInfo();
        }
        if (lower == "netstream.play.failed") m_startFailed = true;
        var info:Object = {code: code, level: r[2]};
        if (r[3] != null) info.description = r[3];
        if (r[4] != null) info.details = r[4];
        if (r[8]) info.seekPoint = r[6];
        // The end of a file or platform play, from SWF 12 on, is told as
        // the data of its play status too, at once (the status follows).
        var generation:int = m_generation;
        var failed:Boolean = m_startFailed;
        if (code == "NetStream.Play.Stop") m_startFailed = false;
        var ended:Boolean = code == "NetStream.Play.Stop" && !failed && m_local && !m_appendMode;
        var completed:Boolean = ended && m_swfVersion >= 12;
        var at:Number = figure(0) / 1000;
        if (ended && !m_onPlatform) {
            // The end of a file play: the file's own notice when it held
            // one, else (from SWF 12 on) the made one.
            m_endHandled = true;
            var held:Array = m_heldEnd;
            m_heldEnd = null;
            if (held != null) {
                raiseData(held[0], held[1], held[2]);
                if (generation != m_generation) return;
            } else if (completed && !playComplete(generation, at)) {
                return;
            }
        }
        if (generation == m_generation)
            dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
        // A server play whose buffer runs dry after its play-complete notice
        // came has ended: the notice is told now.
        if (code == "NetStream.Buffer.Empty" && !m_local && m_heldEnd != null && generation == m_generation) {
            m_endHandled = true;
            var end:Array = m_heldEnd;
            m_heldEnd = null;
            raiseData(end[0], end[1], end[2]);
        }
        // The platform player's end tells its stop, then the play-complete
        // data, whatever the stop's handlers did.
        if (completed && m_onPlatform) playComplete(m_generation, at);
    }

    // The play-complete data stamped `at`: the client's handler hears it,
    // then the stream's listeners. False when a handler started something
    // new.
    private function playComplete(generation:int, at:Number):Boolean {
        var complete:Object = createOnPlayStatusCompleteObject();
        callClient("onPlayStatus", [complete]);
        if (generation != m_generation) return false;
        dispatchEvent(new NetDataEvent(NetDataEvent.MEDIA_TYPE_DATA, false, false, at,
                                       {handler: "onPlayStatus", args: [complete]}));
        return generation == m_generation;
    }

    // Whose play has an end that delivers a held play-complete notice: a
    // file play, and a buffered play from a server (its end is the buffer
    // running dry once the notice came).
    private function holdsEnd():Boolean {
        if (m_endHandled || m_appendMode || m_onPlatform) return false;
        return m_local || (m_playing && !m_peer && !m_group && m_bufferTime > 0);
    }

    private static function holdsPlayComplete(data:ByteArray):Boolean {
        return holdsText(data, "onPlayStatus") && holdsText(data, "NetStream.Play.Complete");
    }

    // The text's bytes anywhere in the body.
    private static function holdsText(data:ByteArray, text:String):Boolean {
        var n:int = text.length;
        var last:int = int(data.length) - n;
        var first:int = text.charCodeAt(0);
        for (var at:int = 0; at <= last; at++) {
            if (data[at] != first) continue;
            var k:int = 1;
            while (k < n && data[at + k] == text.charCodeAt(k)) k++;
            if (k == n) return true;
        }
        return false;
    }

    private static function createOnPlayStatusCompleteObject():Object {
        return {level: "status", code: "NetStream.Play.Complete"};
    }

    // A data message: its name, then its values (AMF0).
    private function raiseData(data:ByteArray, time:Number, withEvent:Boolean):void {
        // A data frame set by a publisher: the handler's name comes next.
        var values:Array = readDataValues(data);
        if (values.length == 0 || !(values[0] is String)) return;
        var name:String = values[0];
        var args:Array = values.slice(1);
        var lower:String = name.toLowerCase();
        if (name == "onMetaData" && args.length > 0) m_metaData = args[0];
        // The info object reads these again from their bodies.
        if (lower == "onmetadata") {
            m_metaDataBody = data;
            m_infoMetaData = undefined;
        } else if (lower == "onxmpdata") {
            m_xmpDataBody = data;
            m_infoXmpData = undefined;
        }
        // The stream's own command names and the sample-access message are
        // no handlers of the client.
        if (lower == "|rtmpsampleaccess") {
            takeSampleAccess(args);
            return;
        }
        if (RESERVED_DATA_NAMES.indexOf(lower) >= 0) return;
        var generation:int = m_generation;
        callClient(name, args);
        if (withEvent && generation == m_generation && m_swfVersion >= 12)
            dispatchEvent(new NetDataEvent(NetDataEvent.MEDIA_TYPE_DATA, false, false, time,
                                           {handler: name, args: args}));
    }

    private static const RESERVED_DATA_NAMES:Array = [
        "publish", "play", "receiveaudio", "receivevideo", "pause", "seek", "close", "attachaudio",
        "attachvideo", "send", "call", "onstatus", "setbuffertime", "play2", "getbufferinfo",
        "onpeerconnect", "appendbytes", "appendbytesaction"];

    // A missing handler is not an error; one that throws is reported as
    // the content's asynchronous error.
    private function callClient(name:String, args:Array):void {
        var target:Object = client;
        var f:Function = null;
        try {
            f = target[name] as Function;
        } catch (e:Error) {}
        if (f == null) return;
        try {
            f.apply(target, args);
        } catch (e:Error) {
            dispatchEvent(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, e.message, e));
        }
    }
}

public final class NetStreamAppendBytesAction {
    public static const RESET_BEGIN:String = "resetBegin";
    public static const RESET_SEEK:String = "resetSeek";
    public static const END_SEQUENCE:String = "endSequence";
}

public class NetStreamPlayTransitions {
    public static const APPEND:String = "append";
    public static const APPEND_AND_WAIT:String = "appendAndWait";
    public static const RESET:String = "reset";
    public static const RESUME:String = "resume";
    public static const STOP:String = "stop";
    public static const SWAP:String = "swap";
    public static const SWITCH:String = "switch";
}

public dynamic class NetStreamPlayOptions extends EventDispatcher {
    public var streamName:String = null;
    public var oldStreamName:String = null;
    public var start:Number = -2;
    public var len:Number = -1;
    public var offset:Number = -1;
    public var transition:String = null;

    public function NetStreamPlayOptions() {
        super();
    }
}

public final class NetStreamInfo {
    private var m_currentBytesPerSecond:Number;
    private var m_byteCount:Number;
    private var m_maxBytesPerSecond:Number;
    private var m_audioBytesPerSecond:Number;
    private var m_audioByteCount:Number;
    private var m_videoBytesPerSecond:Number;
    private var m_videoByteCount:Number;
    private var m_dataBytesPerSecond:Number;
    private var m_dataByteCount:Number;
    private var m_playbackBytesPerSecond:Number;
    private var m_droppedFrames:Number;
    private var m_audioBufferByteLength:Number;
    private var m_videoBufferByteLength:Number;
    private var m_dataBufferByteLength:Number;
    private var m_audioBufferLength:Number;
    private var m_videoBufferLength:Number;
    private var m_dataBufferLength:Number;
    private var m_srtt:Number;
    private var m_audioLossRate:Number;
    private var m_videoLossRate:Number;
    private var m_metaData:Object;
    private var m_xmpData:Object;
    private var m_uri:String;
    private var m_resourceName:String;
    private var m_isLive:Boolean;

    public function NetStreamInfo(curBPS:Number, byteCount:Number, maxBPS:Number, audioBPS:Number,
                                  audioByteCount:Number, videoBPS:Number, videoByteCount:Number, dataBPS:Number,
                                  dataByteCount:Number, playbackBPS:Number, droppedFrames:Number,
                                  audioBufferByteLength:Number, videoBufferByteLength:Number,
                                  dataBufferByteLength:Number, audioBufferLength:Number,
                                  videoBufferLength:Number, dataBufferLength:Number, srtt:Number,
                                  audioLossRate:Number, videoLossRate:Number, metaData:Object = null,
                                  xmpData:Object = null, uri:String = null, resourceName:String = null,
                                  isLive:Boolean = true) {
        m_currentBytesPerSecond = curBPS;
        m_byteCount = byteCount;
        m_maxBytesPerSecond = maxBPS;
        m_audioBytesPerSecond = audioBPS;
        m_audioByteCount = audioByteCount;
        m_videoBytesPerSecond = videoBPS;
        m_videoByteCount = videoByteCount;
        m_dataBytesPerSecond = dataBPS;
        m_dataByteCount = dataByteCount;
        m_playbackBytesPerSecond = playbackBPS;
        m_droppedFrames = droppedFrames;
        m_audioBufferByteLength = audioBufferByteLength;
        m_videoBufferByteLength = videoBufferByteLength;
        m_dataBufferByteLength = dataBufferByteLength;
        m_audioBufferLength = audioBufferLength;
        m_videoBufferLength = videoBufferLength;
        m_dataBufferLength = dataBufferLength;
        m_srtt = srtt;
        m_audioLossRate = audioLossRate;
        m_videoLossRate = videoLossRate;
        m_metaData = metaData;
        m_xmpData = xmpData;
        m_uri = uri;
        m_resourceName = resourceName;
        m_isLive = isLive;
    }

    public function get currentBytesPerSecond():Number { return m_currentBytesPerSecond; }
    public function get byteCount():Number { return m_byteCount; }
    public function get maxBytesPerSecond():Number { return m_maxBytesPerSecond; }
    public function get audioBytesPerSecond():Number { return m_audioBytesPerSecond; }
    public function get audioByteCount():Number { return m_audioByteCount; }
    public function get videoBytesPerSecond():Number { return m_videoBytesPerSecond; }
    public function get videoByteCount():Number { return m_videoByteCount; }
    public function get dataBytesPerSecond():Number { return m_dataBytesPerSecond; }
    public function get dataByteCount():Number { return m_dataByteCount; }
    public function get playbackBytesPerSecond():Number { return m_playbackBytesPerSecond; }
    public function get droppedFrames():Number { return m_droppedFrames; }
    public function get audioBufferByteLength():Number { return m_audioBufferByteLength; }
    public function get videoBufferByteLength():Number { return m_videoBufferByteLength; }
    public function get dataBufferByteLength():Number { return m_dataBufferByteLength; }
    public function get audioBufferLength():Number { return m_audioBufferLength; }
    public function get videoBufferLength():Number { return m_videoBufferLength; }
    public function get dataBufferLength():Number { return m_dataBufferLength; }
    public function get SRTT():Number { return m_srtt; }
    public function get audioLossRate():Number { return m_audioLossRate; }
    public function get videoLossRate():Number { return m_videoLossRate; }
    public function get metaData():Object { return m_metaData; }
    public function get xmpData():Object { return m_xmpData; }
    public function get uri():String { return m_uri; }
    public function get resourceName():String { return m_resourceName; }
    public function get isLive():Boolean { return m_isLive; }

    public function toString():String {
        return "currentBytesPerSecond=" + m_currentBytesPerSecond + " byteCount=" + m_byteCount +
               " maxBytesPerSecond=" + m_maxBytesPerSecond + " audioBytesPerSecond=" + m_audioBytesPerSecond +
               " audioByteCount=" + m_audioByteCount + " videoBytesPerSecond=" + m_videoBytesPerSecond +
               " videoByteCount=" + m_videoByteCount + " dataBytesPerSecond=" + m_dataBytesPerSecond +
               " dataByteCount=" + m_dataByteCount + " playbackBytesPerSecond=" + m_playbackBytesPerSecond +
               " droppedFrames=" + m_droppedFrames + " audioBufferLength=" + m_audioBufferLength +
               " videoBufferLength=" + m_videoBufferLength + " dataBufferLength=" + m_dataBufferLength +
               " audioBufferByteLength=" + m_audioBufferByteLength +
               " videoBufferByteLength=" + m_videoBufferByteLength +
               " dataBufferByteLength=" + m_dataBufferByteLength + " srtt=" + m_srtt +
               " audioLossRate=" + m_audioLossRate + " videoLossRate=" + m_videoLossRate +
               " metaData=" + m_metaData + " xmpData=" + m_xmpData + " uri=" + m_uri +
               " resourceName=" + m_resourceName + " isLive=" + m_isLive;
    }
}

// A snapshot of a multicast stream's traffic: with its neighbours, with a
// server that feeds it, and over IP multicast (made by NetStream.multicastInfo).
public final class NetStreamMulticastInfo {
    private var m_sendDataBytesPerSecond:Number;
    private var m_sendControlBytesPerSecond:Number;
    private var m_receiveDataBytesPerSecond:Number;
    private var m_receiveControlBytesPerSecond:Number;
    private var m_bytesPushedToPeers:Number;
    private var m_fragmentsPushedToPeers:Number;
    private var m_bytesRequestedByPeers:Number;
    private var m_fragmentsRequestedByPeers:Number;
    private var m_bytesPushedFromPeers:Number;
    private var m_fragmentsPushedFromPeers:Number;
    private var m_bytesRequestedFromPeers:Number;
    private var m_fragmentsRequestedFromPeers:Number;
    private var m_sendControlBytesPerSecondToServer:Number;
    private var m_receiveDataBytesPerSecondFromServer:Number;
    private var m_bytesReceivedFromServer:Number;
    private var m_fragmentsReceivedFromServer:Number;
    private var m_receiveDataBytesPerSecondFromIPMulticast:Number;
    private var m_bytesReceivedFromIPMulticast:Number;
    private var m_fragmentsReceivedFromIPMulticast:Number;

    public function NetStreamMulticastInfo(
        sendDataBytesPerSecond:Number, sendControlBytesPerSecond:Number, receiveDataBytesPerSecond:Number,
        receiveControlBytesPerSecond:Number, bytesPushedToPeers:Number, fragmentsPushedToPeers:Number,
        bytesRequestedByPeers:Number, fragmentsRequestedByPeers:Number, bytesPushedFromPeers:Number,
        fragmentsPushedFromPeers:Number, bytesRequestedFromPeers:Number, fragmentsRequestedFromPeers:Number,
        sendControlBytesPerSecondToServer:Number, receiveDataBytesPerSecondFromServer:Number,
        bytesReceivedFromServer:Number, fragmentsReceivedFromServer:Number,
        receiveDataBytesPerSecondFromIPMulticast:Number, bytesReceivedFromIPMulticast:Number,
        fragmentsReceivedFromIPMulticast:Number) {
        m_sendDataBytesPerSecond = sendDataBytesPerSecond;
        m_sendControlBytesPerSecond = sendControlBytesPerSecond;
        m_receiveDataBytesPerSecond = receiveDataBytesPerSecond;
        m_receiveControlBytesPerSecond = receiveControlBytesPerSecond;
        m_bytesPushedToPeers = bytesPushedToPeers;
        m_fragmentsPushedToPeers = fragmentsPushedToPeers;
        m_bytesRequestedByPeers = bytesRequestedByPeers;
        m_fragmentsRequestedByPeers = fragmentsRequestedByPeers;
        m_bytesPushedFromPeers = bytesPushedFromPeers;
        m_fragmentsPushedFromPeers = fragmentsPushedFromPeers;
        m_bytesRequestedFromPeers = bytesRequestedFromPeers;
        m_fragmentsRequestedFromPeers = fragmentsRequestedFromPeers;
        m_sendControlBytesPerSecondToServer = sendControlBytesPerSecondToServer;
        m_receiveDataBytesPerSecondFromServer = receiveDataBytesPerSecondFromServer;
        m_bytesReceivedFromServer = bytesReceivedFromServer;
        m_fragmentsReceivedFromServer = fragmentsReceivedFromServer;
        m_receiveDataBytesPerSecondFromIPMulticast = receiveDataBytesPerSecondFromIPMulticast;
        m_bytesReceivedFromIPMulticast = bytesReceivedFromIPMulticast;
        m_fragmentsReceivedFromIPMulticast = fragmentsReceivedFromIPMulticast;
    }

    public function get sendDataBytesPerSecond():Number { return m_sendDataBytesPerSecond; }
    public function get sendControlBytesPerSecond():Number { return m_sendControlBytesPerSecond; }
    public function get receiveDataBytesPerSecond():Number { return m_receiveDataBytesPerSecond; }
    public function get receiveControlBytesPerSecond():Number { return m_receiveControlBytesPerSecond; }
    public function get bytesPushedToPeers():Number { return m_bytesPushedToPeers; }
    public function get fragmentsPushedToPeers():Number { return m_fragmentsPushedToPeers; }
    public function get bytesRequestedByPeers():Number { return m_bytesRequestedByPeers; }
    public function get fragmentsRequestedByPeers():Number { return m_fragmentsRequestedByPeers; }
    public function get bytesPushedFromPeers():Number { return m_bytesPushedFromPeers; }
    public function get fragmentsPushedFromPeers():Number { return m_fragmentsPushedFromPeers; }
    public function get bytesRequestedFromPeers():Number { return m_bytesRequestedFromPeers; }
    public function get fragmentsRequestedFromPeers():Number { return m_fragmentsRequestedFromPeers; }
    public function get sendControlBytesPerSecondToServer():Number { return m_sendControlBytesPerSecondToServer; }
    public function get receiveDataBytesPerSecondFromServer():Number { return m_receiveDataBytesPerSecondFromServer; }
    public function get bytesReceivedFromServer():Number { return m_bytesReceivedFromServer; }
    public function get fragmentsReceivedFromServer():Number { return m_fragmentsReceivedFromServer; }
    public function get receiveDataBytesPerSecondFromIPMulticast():Number { return m_receiveDataBytesPerSecondFromIPMulticast; }
    public function get bytesReceivedFromIPMulticast():Number { return m_bytesReceivedFromIPMulticast; }
    public function get fragmentsReceivedFromIPMulticast():Number { return m_fragmentsReceivedFromIPMulticast; }

    public function toString():String {
        return "sendDataBytesPerSecond=" + m_sendDataBytesPerSecond +
               " sendControlBytesPerSecond=" + m_sendControlBytesPerSecond +
               " receiveDataBytesPerSecond=" + m_receiveDataBytesPerSecond +
               " receiveControlBytesPerSecond=" + m_receiveControlBytesPerSecond +
               " bytesPushedToPeers=" + m_bytesPushedToPeers +
               " fragmentsPushedToPeers=" + m_fragmentsPushedToPeers +
               " bytesRequestedByPeers=" + m_bytesRequestedByPeers +
               " fragmentsRequestedByPeers=" + m_fragmentsRequestedByPeers +
               " bytesPushedFromPeers=" + m_bytesPushedFromPeers +
               " fragmentsPushedFromPeers=" + m_fragmentsPushedFromPeers +
               " bytesRequestedFromPeers=" + m_bytesRequestedFromPeers +
               " fragmentsRequestedFromPeers=" + m_fragmentsRequestedFromPeers +
               " sendControlBytesPerSecondToServer=" + m_sendControlBytesPerSecondToServer +
               " receiveDataBytesPerSecondFromServer=" + m_receiveDataBytesPerSecondFromServer +
               " bytesReceivedFromServer=" + m_bytesReceivedFromServer +
               " fragmentsReceivedFromServer=" + m_fragmentsReceivedFromServer +
               " receiveDataBytesPerSecondFromIPMulticast=" + m_receiveDataBytesPerSecondFromIPMulticast +
               " bytesReceivedFromIPMulticast=" + m_bytesReceivedFromIPMulticast +
               " fragmentsReceivedFromIPMulticast=" + m_fragmentsReceivedFromIPMulticast;
    }
}
}
