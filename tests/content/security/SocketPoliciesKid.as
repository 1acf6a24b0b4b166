package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.Socket;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

// Remote content opens sockets to peers that answer the policy-file request
// in different ways (no master policy on port 843, so a policy file on any
// port counts): a policy without its zero byte before the peer closes is
// still read; a reply that is no policy document, one past the size limit
// and none at all (the fetch gives up after three seconds) refuse the
// socket; a policy file on another port, named by loadPolicyFile, grants a
// port whose peer answers nothing. (The named file grants no other port:
// with no master reached, it must not be fetched again for every check.)
public class SocketPoliciesKid extends Sprite {
  private var ports:Object = {};
  private var cases:Array = ["nozero", "garbage", "huge", "silent", "plain"];

  public function SocketPoliciesKid() {
    var a:URLLoader = new URLLoader();
    a.addEventListener(Event.COMPLETE, function(e:Event):void {
      for each (var line:String in String(a.data).split("\n"))
        if (line.indexOf("=") > 0)
          ports[line.split("=")[0]] = int(line.split("=")[1]);
      Security.loadPolicyFile("xmlsocket://127.0.0.1:" + ports["explicit"]);
      next();
    });
    a.load(new URLRequest("socket-ports.txt"));
  }

  private function next():void {
    if (cases.length == 0) {
      trace("done");
      return;
    }
    var name:String = cases.shift();
    var s:Socket = new Socket();
    // A refused socket hears of it when its time-out fires.
    if (name != "nozero" && name != "plain") s.timeout = 4000;
    var got:String = "";
    s.addEventListener(Event.CONNECT, function(e:Event):void {
      s.writeUTFBytes(name + ";");
      s.flush();
    });
    s.addEventListener(ProgressEvent.SOCKET_DATA, function(e:ProgressEvent):void {
      got += s.readUTFBytes(s.bytesAvailable);
      if (got.indexOf(";") < 0) return;
      trace(name + ": echoed " + got);
      s.close();
      next();
    });
    s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(name + ": ioError " + e.errorID);
    });
    s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace(name + ": securityError " + e.errorID);
      next();
    });
    s.connect("127.0.0.1", ports[name]);
  }
}
}
