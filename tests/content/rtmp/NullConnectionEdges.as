// qel: --frames 2
// The script connection and stream over a null connection: the members
// that need a server or a peer session answer as without one, limits that
// do not fit the legacy integer read back as their default, and the lists a
// connection keeps start empty again after it closes and connects anew.
package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
public class NullConnectionEdges extends Sprite {
    private function attempt(what:String, f:Function):void {
        try { trace(what + ": " + f()); } catch (e:Error) { trace(what + ": " + e.name + " " + e.errorID); }
    }
    public function NullConnectionEdges() {
        var nc:NetConnection = new NetConnection();
        attempt("unconnectedPeerStreams unconnected", function():* { return nc.unconnectedPeerStreams; });
        for each (var v:Number in [5, 268435455, 268435456, 4294967295]) {
            nc.maxPeerConnections = v;
            trace("maxPeerConnections " + v + " reads " + nc.maxPeerConnections);
        }
        NetConnection.defaultObjectEncoding = 7;
        trace("defaultObjectEncoding 7 gives a new connection " + new NetConnection().objectEncoding);
        NetConnection.defaultObjectEncoding = 3;
        nc.objectEncoding = 0;
        var inHandler:String = "";
        nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
            trace("status " + e.info.code);
            if (e.info.code == "NetConnection.Connect.Success" && inHandler == "") {
                try { nc.connect(null); inHandler = "no error"; } catch (err:Error) { inHandler = err.name + " " + err.errorID; }
            }
        });
        nc.connect(null);
        trace("connect from a netStatus handler: " + inHandler);
        trace("unconnectedPeerStreams " + nc.unconnectedPeerStreams.length);
        attempt("NetStream directConnections on a null connection", function():* { return new NetStream(nc, "directConnections"); });
        attempt("NetStream G:x on a null connection", function():* { return new NetStream(nc, "G:0102"); });
        var ns:NetStream = new NetStream(nc);
        trace("stream objectEncoding " + ns.objectEncoding);
        trace("peerStreams " + ns.peerStreams.length + " fresh " + (ns.peerStreams != ns.peerStreams));
        trace("videoStreamSettings " + ns.videoStreamSettings);
        ns.videoStreamSettings = null;
        trace("multicastWindowDuration " + ns.multicastWindowDuration + " sendToAll " + ns.multicastAvailabilitySendToAll);
        ns.multicastWindowDuration = 4;
        trace("multicastWindowDuration after set " + ns.multicastWindowDuration);
        attempt("audioSampleAccess on a null connection", function():* { return ns.audioSampleAccess; });
        trace("checkPolicyFile " + ns.checkPolicyFile);
        ns.checkPolicyFile = true;
        trace("checkPolicyFile set " + ns.checkPolicyFile);
        ns.videoReliable = false;
        trace("videoReliable set " + ns.videoReliable);
        nc.close();
        trace("closed: " + nc.connected);
        attempt("multicastWindowDuration after close", function():* { return ns.multicastWindowDuration; });
        nc.connect(null);
        var ns2:NetStream = new NetStream(nc);
        trace("again: stream objectEncoding " + ns2.objectEncoding + " unconnectedPeerStreams " +
              nc.unconnectedPeerStreams.length);
        nc.close();
        trace("done");
    }
}
}
