package {
import tevix.display.Sprite;
import tevix.net.SharedObject;
import tevix.system.Security;
import tevix.text.TextField;

// Loaded from the HTTP server by RemoteOwner: remote code that may not
// script the stage's owner (an application movie). It may not set
// disableAVM1Loading (2110); its exactSettings changes until its storage
// domain is derived (2054). A text field it makes keeps its img elements
// (placeholders) even before it is on a display list.
public class RemoteKid extends Sprite {
  public function RemoteKid() {
    trace("kid: sandbox " + Security.sandboxType);
    attempt("kid: disableAVM1Loading = true", function():void { Security.disableAVM1Loading = true; });
    trace("kid: disableAVM1Loading reads " + Security.disableAVM1Loading);
    attempt("kid: exactSettings = false", function():void { Security.exactSettings = false; });
    SharedObject.getLocal("kid");
    attempt("kid: exactSettings = true after getLocal", function():void { Security.exactSettings = true; });
    var field:TextField = new TextField();
    field.htmlText = "a<img src='pic.png' id='pic'>b";
    trace("kid: img in its own text: " + escape(field.text) + " length " + field.length);
  }

  private static function attempt(what:String, f:Function):void {
    try {
      f();
      trace(what + ": ok");
    } catch (e:Error) {
      trace(what + ": " + e.name + " " + e.errorID);
    }
  }
}
}
