package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Connects to the RTMP server whose port the test wrote beside the movie,
// asks it for a stream, and closes.
public class NginxConnect extends Sprite {
  private var nc:NetConnection;
  private var url:String;

  public function NginxConnect() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function start(port:String):void {
    var encodings:Array = [0, 3];
    var next:Function = function():void {
      if (encodings.length == 0) { trace("done"); return; }
      run(port, encodings.shift(), next);
    };
    next();
  }

  private function run(port:String, encoding:uint, then:Function):void {
    url = "rtmp://127.0.0.1:" + port + "/live";
    nc = new NetConnection();
    nc.objectEncoding = encoding;
    trace("encoding " + encoding + ": connect returned, connected " + nc.connected);
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("  status " + e.info.code + " " + e.info.level + " connected " + nc.connected);
      if (e.info.code == "NetConnection.Connect.Success") {
        trace("  uri is the text given " + (nc.uri == url) + ", protocol " + nc.protocol + ", proxy " +
              nc.connectedProxyType + ", TLS " + nc.usingTLS + ", answer objectEncoding " + e.info.objectEncoding);
        nc.call("createStream", new Responder(function(id:*):void {
          trace("  createStream answered with a " + typeof(id) + " " + (id > 0));
          nc.close();
          trace("  after close: connected " + nc.connected + " uri " + nc.uri);
          then();
        }, function(info:*):void {
          trace("  createStream failed " + info.code);
        }));
      }
    });
    nc.connect(url);
  }
}
}
