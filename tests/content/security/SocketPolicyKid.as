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

// Remote content whose socket waits for a policy file: what it writes
// before the permission comes is not sent (flushed or not); what it writes
// once connected is.
public class SocketPolicyKid extends Sprite {
  public function SocketPolicyKid() {
    var a:URLLoader = new URLLoader();
    a.addEventListener(Event.COMPLETE, function(e:Event):void { run(int(String(a.data))); });
    a.load(new URLRequest("socket-port.txt"));
  }

  private function run(port:int):void {
    trace("kid: sandbox " + Security.sandboxType);
    Security.loadPolicyFile("xmlsocket://127.0.0.1:" + port);
    var s:Socket = new Socket();
    var got:String = "";
    s.addEventListener(Event.CONNECT, function(e:Event):void {
      trace("kid: connect, pending " + s.bytesPending);
      s.writeUTFBytes("late;");
      s.flush();
    });
    s.addEventListener(ProgressEvent.SOCKET_DATA, function(e:ProgressEvent):void {
      got += s.readUTFBytes(s.bytesAvailable);
      if (got.indexOf("late;") < 0) return;
      trace("kid: echoed " + got);
      s.close();
      trace("done");
    });
    s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("kid: ioError " + e.errorID); trace("done"); });
    s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace("kid: securityError " + e.errorID);
      trace("done");
    });
    s.connect("127.0.0.1", port);
    s.writeUTFBytes("flushed early;");
    s.flush();
    s.writeUTFBytes("early;");
  }
}
}
