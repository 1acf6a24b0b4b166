package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.navigateToURL;
import tevix.system.Security;

// Remote code that navigates with header lines of its own when clicked (a
// user event, which remote content needs to navigate at all). Another
// domain (localhost) gets them only where its policy file grants their
// names: that policy grants X-Allowed, not X-Mine. Its own origin needs no
// policy. The host's event log shows which navigations opened.
public class NavigateHeadersKid extends Sprite {
  public function NavigateHeadersKid() {
    trace("kid: sandbox " + Security.sandboxType);
    var box:Sprite = new Sprite();
    box.graphics.beginFill(0x00ff00);
    box.graphics.drawRect(0, 0, 50, 50);
    box.graphics.endFill();
    addChild(box);
    box.addEventListener(MouseEvent.MOUSE_DOWN, clicked);
  }

  private function clicked(e:MouseEvent):void {
    var own:String = loaderInfo.url.replace(/\/[^\/]*$/, "");
    var other:String = own.replace("127.0.0.1", "localhost");
    go(other + "/refused", "w1", "X-Mine");
    go(other + "/granted", "w2", "X-Allowed");
    go(own + "/own", "w3", "X-Mine");
    trace("kid: asked");
    // The data load waits for the same policy file; the held navigations
    // go out with the request queue's pass once it has come.
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var frames:int = 0;
      addEventListener(Event.ENTER_FRAME, function(e:Event):void {
        if (++frames == 5) trace("done");
      });
    });
    l.load(new URLRequest(other + "/data.txt"));
  }

  private static function go(url:String, window:String, header:String):void {
    var r:URLRequest = new URLRequest(url);
    r.requestHeaders = [new URLRequestHeader(header, "1")];
    try {
      navigateToURL(r, window);
    } catch (e:Error) {
      trace("kid: " + window + " " + e.name + " " + e.errorID);
    }
  }
}
}
