package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.net.sendToURL;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

// sendToURL sends and forgets: a redirect is followed, error statuses, a
// refused port and a long answer report nothing to script, and what comes
// back is not kept (run_send_to_url.py checks the player's peak memory).
public class SendToUrl extends Sprite {
  private var base:String;

  public function SendToUrl() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      trace("uncaught " + e.error);
    });
    try {
      sendToURL(null);
    } catch (e:Error) {
      trace("null request: " + e.errorID);
    }
    var port:URLLoader = new URLLoader();
    port.addEventListener(Event.COMPLETE, function(e:Event):void { send(String(port.data)); });
    port.load(new URLRequest("http-port.txt"));
  }

  private function send(port:String):void {
    base = "http://127.0.0.1:" + port + "/";
    sendToURL(new URLRequest(base + "redir"));
    sendToURL(new URLRequest(base + "missing"));
    var post:URLRequest = new URLRequest(base + "post");
    post.method = URLRequestMethod.POST;
    post.data = "a=1";
    sendToURL(post);
    sendToURL(new URLRequest("http://127.0.0.1:1/refused"));
    sendToURL(new URLRequest(base + "big"));
    trace("sent");
    var poll:Timer = new Timer(100);
    poll.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      var status:URLLoader = new URLLoader();
      status.addEventListener(Event.COMPLETE, function(e:Event):void {
        var text:String = String(status.data);
        if (text.indexOf("done") != 0) return;
        poll.stop();
        trace("peer saw " + text.substr(5));
        trace("done");
      });
      status.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("status " + e.text); });
      status.load(new URLRequest(base + "status"));
    });
    poll.start();
  }
}
}
