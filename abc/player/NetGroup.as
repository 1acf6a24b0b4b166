// Peer-to-peer groups over an RTMFP connection: posting to every member,
// routing to ring positions and neighbours, and object replication. The
// group itself runs on the connection's network thread; its events arrive
// with the connection's pump.
package tevix.net {

import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;
use namespace AS3;

public class NetGroup extends EventDispatcher {
    private var m_connection:NetConnection;
    private var m_handle:int = 0;
    private var m_specifier:String;
    private var m_inStatus:Boolean = false;
    private var m_closePending:Boolean = false;
    private var m_closed:Boolean = false;
    private var m_attached:Boolean = false;
    // The connection closed: the group is gone with it, and what is asked
    // of it does nothing.
    private var m_gone:Boolean = false;

    public function NetGroup(connection:NetConnection, groupspec:String) {
        if (connection == null) PlayerGlue.throwError(TypeError, 2007, "connection");
        if (!connection.connected) PlayerGlue.throwError(ArgumentError, 2126);
        if (!connection.isRtmfp) PlayerGlue.throwError(ArgumentError, 2129, groupspec == null ? "null" : groupspec);
        m_connection = connection;
        // Peer-to-peer networking switched off by the administrator: the
        // group exists, joins nothing and reports no connect status (nor
        // its close), and goes with the connection.
        if (peerToPeerDisabled()) {
            connection.keepQuietGroup(this);
            return;
        }
        // Joined or not, the group belongs to the connection until it
        // closes (or the connection does), and its close is told.
        connection.attachGroup(this);
        m_attached = true;
        m_specifier = groupspec;
        if (groupspec != null && groupspec.substr(0, 2).toUpperCase() == "G:")
            m_handle = connection.joinGroup(this, groupspec);
        if (groupspec == null) return;
        connection.postGroupStatus(this, m_handle != 0 ? "NetGroup.Connect.Success" : "NetGroup.Connect.Failed",
                                   m_handle != 0 ? "status" : "error");
    }

    // A closed group has let go of its connection.
    private function needConnected():void {
        if (m_closed || m_gone || m_connection == null || !m_connection.connected)
            PlayerGlue.throwError(ArgumentError, 2126);
    }
    // undefined once the connection closed; the operation's answer
    // otherwise ("" when the group never joined).
    private function call(op:String, text:String = null, text2:String = null, first:Number = 0, second:Number = 0,
                          bytes:ByteArray = null):* {
        if (m_gone) return undefined;
        needConnected();
        return m_connection.groupCall(m_handle, op, text, text2, first, second, bytes);
    }
    private function serialise(value:*):ByteArray {
        var b:ByteArray = new ByteArray();
        b.objectEncoding = m_connection.objectEncoding;
        b.writeObject(value);
        return b;
    }
    private function deserialise(b:ByteArray):* {
        b.objectEncoding = m_connection.objectEncoding;
        b.position = 0;
        try {
            return b.readObject();
        } catch (e:Error) {
        }
        return undefined;
    }
    private static function checkIndex(start:Number, end:Number):void {
        if (!(start >= 0 && start <= 9007199254740992 && end >= 0 && end <= 9007199254740992))
            PlayerGlue.throwError(RangeError, 2006);
    }

    public function close():void {
        if (m_closed) return;
        if (m_inStatus) {
            m_closePending = true;
            return;
        }
        detach();
    }

    // The connection closes: the group is closed at once (inside its own
    // status handler too) and is gone.
    player_internal function connectionClosed():void {
        m_closePending = false;
        detach();
        m_gone = true;
    }

    private function detach():void {
        if (m_closed) return;
        m_closed = true;
        if (m_connection != null && m_attached) {
            m_attached = false;
            if (m_connection.connected) m_connection.groupStatusNow(this, "NetGroup.Connect.Closed", "status");
            m_connection.detachGroup(this);
        }
        m_handle = 0;
    }

    // "error" when the group never joined.
    public function get replicationStrategy():String {
        var strategy:* = call("replicationStrategy");
        return strategy === "" ? "error" : strategy;
    }
    public function set replicationStrategy(value:String):void { call("setReplicationStrategy", value); }
    public function addHaveObjects(startIndex:Number, endIndex:Number):void {
        checkIndex(startIndex, endIndex);
        call("have", "add", null, startIndex, endIndex);
    }
    public function removeHaveObjects(startIndex:Number, endIndex:Number):void {
        checkIndex(startIndex, endIndex);
        call("have", "remove", null, startIndex, endIndex);
    }
    public function addWantObjects(startIndex:Number, endIndex:Number):void {
        checkIndex(startIndex, endIndex);
        call("want", "add", null, startIndex, endIndex);
    }
    public function removeWantObjects(startIndex:Number, endIndex:Number):void {
        checkIndex(startIndex, endIndex);
        call("want", "remove", null, startIndex, endIndex);
    }
    public function writeRequestedObject(requestID:int, object:Object):void {
        call("writeRequestedObject", null, null, requestID, 0, serialise(object));
    }
    public function denyRequestedObject(requestID:int):void { call("denyRequestedObject", null, null, requestID); }
    public function get estimatedMemberCount():Number { return Number(call("estimatedMemberCount")); }
    public function get neighborCount():Number { return Number(call("neighborCount")); }
    public function get receiveMode():String {
        var mode:* = call("receiveMode");
        return mode === "" ? "exact" : mode;
    }
    public function set receiveMode(value:String):void { call("setReceiveMode", value); }
    // Eight byte rates; all 0 once the group is closed or when it was
    // never joined. A group its connection's close took has none.
    public function get info():NetGroupInfo {
        if (m_gone) PlayerGlue.throwError(Error, 2154);
        var text:String = m_closed || !m_connection.connected ? "" : call("info");
        var v:Array = text.split("\n");
        var n:Array = [];
        for (var i:int = 0; i < 8; i++) n.push(i < v.length && v[i] != "" ? Number(v[i]) : 0);
        return new NetGroupInfo(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
    }
    public function convertPeerIDToGroupAddress(peerID:String):String {
        needConnected();
        // A group that never joined answers as a failed conversion does.
        if (m_handle == 0) return "";
        return groupAddressOf(peerID == null ? "" : peerID);
    }
    public function get localCoverageFrom():String {
        needConnected();
        return call("localCoverageFrom");
    }
    public function get localCoverageTo():String {
        needConnected();
        return call("localCoverageTo");
    }

    // The message ID (SHA-256 of the serialised message) when the group
    // took it, else null.
    public function post(message:Object):String {
        var b:ByteArray = serialise(message);
        if (call("post", null, null, 0, 0, b) !== "1") return null;
        return sha256Hex(b);
    }
    public function sendToNearest(message:Object, groupAddress:String):String {
        if (m_gone) return null;
        needConnected();
        if (groupAddress == null) return "error";
        return resultWord(call("sendToNearest", groupAddress, null, 0, 0, serialise(message)));
    }
    public function sendToNeighbor(message:Object, sendMode:String):String {
        return resultWord(call("sendToNeighbor", sendMode, null, 0, 0, serialise(message)));
    }
    // A group that never joined sends nothing: "error".
    private static function resultWord(result:*):String { return result === "" ? "error" : result; }
    public function sendToAllNeighbors(message:Object):String { return sendToNeighbor(message, "allNeighbors"); }
    public function addNeighbor(peerID:String):Boolean { return call("addNeighbor", peerID) == "1"; }
    public function addMemberHint(peerID:String):Boolean { return call("addMemberHint", peerID) == "1"; }

    // One event from the connection's pump: kind, neighbour text, peer ID
    // (or `from`), index, request ID, from-local, data.
    player_internal function groupEvent(payload:ByteArray):void {
        if (m_closed) return;
        payload.position = 1;
        var kind:int = payload.readUnsignedByte();
        var neighbor:String = payload.readUTFBytes(payload.readUnsignedInt());
        var peer:String = payload.readUTFBytes(payload.readUnsignedInt());
        var name:String = payload.readUTFBytes(payload.readUnsignedInt());
        var index:Number = payload.readDouble();
        var requestId:uint = payload.readUnsignedInt();
        var fromLocal:Boolean = payload.readUnsignedByte() != 0;
        var data:ByteArray = new ByteArray();
        if (payload.bytesAvailable > 0) payload.readBytes(data, 0, payload.bytesAvailable);
        var info:Object;
        switch (kind) {
        case 0: info = {code: "NetGroup.Replication.Fetch.SendNotify", level: "status", index: index}; break;
        case 1: info = {code: "NetGroup.Replication.Fetch.Failed", level: "status", index: index}; break;
        case 2: info = {code: "NetGroup.Replication.Request", level: "status", index: index, requestID: int(requestId)}; break;
        case 3: info = {code: "NetGroup.Replication.Fetch.Result", level: "status", index: index, object: deserialise(data)}; break;
        case 4: info = {code: "NetGroup.Posting.Notify", level: "status", message: deserialise(data), messageID: sha256Hex(data)}; break;
        case 5: info = {code: "NetGroup.SendTo.Notify", level: "status", message: deserialise(data), from: peer, fromLocal: fromLocal}; break;
        case 6: info = {code: "NetGroup.Neighbor.Connect", level: "status", neighbor: neighbor, peerID: peer}; break;
        case 7: info = {code: "NetGroup.Neighbor.Disconnect", level: "status", neighbor: neighbor, peerID: peer}; break;
        case 8: info = {code: "NetGroup.LocalCoverage.Notify", level: "status"}; break;
        case 9: info = {code: "NetGroup.MulticastStream.PublishNotify", level: "status", name: name}; break;
        case 10: info = {code: "NetGroup.MulticastStream.UnpublishNotify", level: "status", name: name}; break;
        default: return;
        }
        onStatus(info);
    }

    private function onStatus(info:Object):void {
        m_inStatus = true;
        try {
            dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false, info));
        } finally {
            m_inStatus = false;
        }
        // A close asked for inside the handler runs once it returned.
        if (m_closePending) {
            m_closePending = false;
            close();
        }
    }
}

// Byte rates of a group's traffic.
public final class NetGroupInfo {
    private var m_values:Array;
    public function NetGroupInfo(postingSendDataBytesPerSecond:Number, postingSendControlBytesPerSecond:Number,
                                 postingReceiveDataBytesPerSecond:Number, postingReceiveControlBytesPerSecond:Number,
                                 routingSendBytesPerSecond:Number, routingReceiveBytesPerSecond:Number,
                                 objectReplicationSendBytesPerSecond:Number,
                                 objectReplicationReceiveBytesPerSecond:Number) {
        m_values = [postingSendDataBytesPerSecond, postingSendControlBytesPerSecond, postingReceiveDataBytesPerSecond,
                    postingReceiveControlBytesPerSecond, routingSendBytesPerSecond, routingReceiveBytesPerSecond,
                    objectReplicationSendBytesPerSecond, objectReplicationReceiveBytesPerSecond];
    }
    public function get postingSendDataBytesPerSecond():Number { return m_values[0]; }
    public function get postingSendControlBytesPerSecond():Number { return m_values[1]; }
    public function get postingReceiveDataBytesPerSecond():Number { return m_values[2]; }
    public function get postingReceiveControlBytesPerSecond():Number { return m_values[3]; }
    public function get routingSendBytesPerSecond():Number { return m_values[4]; }
    public function get routingReceiveBytesPerSecond():Number { return m_values[5]; }
    public function get objectReplicationSendBytesPerSecond():Number { return m_values[6]; }
    public function get objectReplicationReceiveBytesPerSecond():Number { return m_values[7]; }
    public function toString():String {
        return "[NetGroupInfo postingSendDataBytesPerSecond=" + m_values[0] + " postingSendControlBytesPerSecond=" +
               m_values[1] + " postingReceiveDataBytesPerSecond=" + m_values[2] +
               " postingReceiveControlBytesPerSecond=" + m_values[3] + " routingSendBytesPerSecond=" + m_values[4] +
               " routingReceiveBytesPerSecond=" + m_values[5] + " objectReplicationSendBytesPerSecond=" +
               m_values[6] + " objectReplicationReceiveBytesPerSecond=" + m_values[7] + "]";
    }
}

[native("net_groupAddressOf")]
internal native function groupAddressOf(peerID:String):String;
[native("net_peerToPeerDisabled")]
internal native function peerToPeerDisabled():Boolean;

}
