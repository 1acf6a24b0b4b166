package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.system.Security;

// An application movie holds the extended HTTP permission: it may send its
// own Referer and Range (the server echoes the first and honours the
// second) and read a local file by file: URL. HttpRulesKid, loaded from the
// server, is remote and held to the rules.
public class HttpRulesOwner extends Sprite {
  private var m_port:String;
  private var m_folder:String;

  public function HttpRulesOwner() {
    trace("owner: sandbox " + Security.sandboxType);
    text("http-port.txt", function(port:String):void {
      m_port = port;
      text("media-folder.txt", function(folder:String):void {
        m_folder = folder;
        headers();
      });
    });
  }

  private static function text(url:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { then("ioError " + e.errorID); });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      then("securityError " + e.errorID);
    });
    l.load(new URLRequest(url));
  }

  private function request(url:String, name:String, value:String):URLRequest {
    var r:URLRequest = new URLRequest(url);
    r.requestHeaders = [new URLRequestHeader(name, value)];
    return r;
  }

  private function headers():void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: Referer echoed: " + l.data);
      var m:URLLoader = new URLLoader();
      m.addEventListener(Event.COMPLETE, function(e:Event):void {
        trace("owner: Range bytes=2-5 gives: " + m.data);
        local();
      });
      m.load(request("http://127.0.0.1:" + m_port + "/digits.txt", "Range", "bytes=2-5"));
    });
    l.load(request("http://127.0.0.1:" + m_port + "/echo-referer", "Referer", "http://referrer.test/page"));
  }

  private function local():void {
    text("file://" + m_folder + "/secret.txt", function(s:String):void {
      trace("owner: file: URL read: " + s.replace("\n", ""));
      var loader:Loader = new Loader();
      loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
        trace("owner: " + e.text);
        trace("done");
      });
      loader.load(new URLRequest("http://127.0.0.1:" + m_port + "/HttpRulesKid.swf"));
    });
  }
}
}
