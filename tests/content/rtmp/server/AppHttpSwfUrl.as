package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;

// The connect command's "swfUrl": the URL of the movie whose code made the
// connection, this movie's (an application's "app:" URL) and the same movie's
// when it is loaded over HTTP (the runner serves its folder) into a domain of
// its own and connects from there.
public class AppHttpSwfUrl extends Sprite {
  public function AppHttpSwfUrl() {
    var overHttp:Boolean = loaderInfo.url.indexOf("http:") == 0;
    read("rtmp-port.txt", function(rtmpPort:String):void {
      connect(rtmpPort, overHttp ? "over HTTP" : "as the application", function():void {
        if (overHttp) {
          trace("done");
          return;
        }
        read("http-port.txt", function(httpPort:String):void {
          var l:Loader = new Loader();
          l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:Event):void { trace("load failed"); trace("done"); });
          // A domain of its own, so that the loaded movie runs its own code.
          l.load(new URLRequest("http://127.0.0.1:" + httpPort + "/AppHttpSwfUrl.swf"),
                 new LoaderContext(false, new ApplicationDomain()));
        });
      });
    });
  }

  private function read(name:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.load(new URLRequest(name));
  }

  private function connect(port:String, how:String, then:Function):void {
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") {
        nc.call("connectInfo", new Responder(function(text:String):void {
          for each (var line:String in text.split("\n"))
            if (line.indexOf("swfUrl=") == 0) trace(how + ": " + line.replace(/:\d+\//, ":PORT/"));
          nc.close();
        }));
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        then();
      } else {
        trace(how + ": status " + e.info.code);
      }
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }
}
}
