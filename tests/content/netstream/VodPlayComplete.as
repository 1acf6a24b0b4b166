// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// nginx plays tone.flv (10 s of sound) to a stream with a buffer of 2 s:
// it says "NetStream.Play.Stop" and sends its play-complete data message
// ("onPlayStatus" with "NetStream.Play.Complete") once it has sent the
// file, seconds before the buffer has played out. The notice waits for the
// end of the play (the buffer running dry) and comes then, once. A second
// play sets its buffer time to 0 when the server stops: no end is waited
// for then, the notice comes at once.
public class VodPlayComplete extends Sprite {
  private var ns:NetStream;
  private var port:String;
  private var unbuffer:Boolean = false;

  public function VodPlayComplete() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      connect();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect():void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") play(nc);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/vod");
  }

  private function play(nc:NetConnection):void {
    ns = new NetStream(nc);
    ns.bufferTime = 2;
    ns.client = {
      onMetaData: function(o:Object):void {},
      onPlayStatus: function(o:Object):void {
        trace("client onPlayStatus " + o.code + (unbuffer ? " before the end " + (ns.time < 9.5) : " at the end " + (ns.time > 9.5)));
      }
    };
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Play.Start" || c == "NetStream.Play.Stop" || (c == "NetStream.Buffer.Empty" && !unbuffer))
        trace("status " + c);
      if (c == "NetStream.Play.Stop" && unbuffer) ns.bufferTime = 0;
    });
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      if (e.info.handler != "onPlayStatus") return;
      trace("mediaTypeData onPlayStatus " + e.info.args[0].code);
      if (unbuffer) {
        trace("done");
        return;
      }
      unbuffer = true;
      nc.close();
      trace("-- buffer time 0 at the stop");
      connect();
    });
    ns.play("tone.flv");
  }
}
}
