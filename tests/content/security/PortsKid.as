package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Loaded from 127.0.0.1 by PortsOwner: remote content reads without a
// policy file only its own origin (scheme, host and port). A server on
// another port of its host, that server by another name, and its own
// server over https need policy files that nobody serves.
public class PortsKid extends Sprite {
  private var steps:Array;

  public function PortsKid() {
    var port:String = loaderInfo.url.split(":")[2].split("/")[0];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var other:String = String(l.data);
      steps = [
        ["another port of its host", "http://127.0.0.1:" + other + "/data.txt"],
        ["that port by another name", "http://localhost:" + other + "/data.txt"],
        ["its host over https", "https://127.0.0.1:" + port + "/http-other-port.txt"]
      ];
      next();
    });
    l.load(new URLRequest("http-other-port.txt"));
  }

  private function next():void {
    if (!steps.length) {
      trace("done");
      return;
    }
    var step:Array = steps.shift();
    var label:String = step[0];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { trace(label + ": read " + l.data); next(); });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(label + ": ioError " + e.errorID); next(); });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace(label + ": securityError " + e.errorID);
      next();
    });
    l.load(new URLRequest(step[1]));
  }
}
}
