package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.system.Security;

// Remote code loaded by HttpRulesOwner from 127.0.0.1: it may not set
// Referer or Range (2096). Its server redirects two of its requests to
// another host, localhost, whose policy file (named by loadPolicyFile)
// grants the folder "granted" and nothing else: the redirect there is
// followed, the other one refused.
public class HttpRulesKid extends Sprite {
  private var m_port:String;

  public function HttpRulesKid() {
    trace("kid: sandbox " + Security.sandboxType);
    for each (var name:String in ["Referer", "Range"]) {
      try {
        var r:URLRequest = new URLRequest("digits.txt");
        r.requestHeaders = [new URLRequestHeader(name, "bytes=0-1")];
        new URLLoader().load(r);
        trace("kid: " + name + " sent");
      } catch (e:Error) {
        trace("kid: " + name + " " + e.name + " " + e.errorID);
      }
    }
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      m_port = String(l.data);
      Security.loadPolicyFile("http://localhost:" + m_port + "/granted/crossdomain.xml");
      redirect("granted", function():void {
        redirect("other", function():void { trace("done"); });
      });
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function redirect(where:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("kid: redirect to localhost/" + where + ": " + String(l.data).replace("\n", ""));
      then();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("kid: redirect to localhost/" + where + ": ioError " + e.errorID);
      then();
    });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace("kid: redirect to localhost/" + where + ": securityError " + e.errorID);
      then();
    });
    l.load(new URLRequest("http://127.0.0.1:" + m_port + "/go/" + where));
  }
}
}
