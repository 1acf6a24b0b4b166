package {
import tevix.crypto.generateRandomBytes;
import tevix.display.Sprite;
import tevix.events.MouseEvent;
import tevix.net.URLRequest;
import tevix.net.navigateToURL;
import tevix.net.sendToURL;
import tevix.utils.ByteArray;
import tevix.utils.escapeMultiByte;
import tevix.utils.unescapeMultiByte;
import vexli.utils.QzExecute;

// The free functions of the script API. The test loads this movie from a
// remote URL, so navigation needs a user event: it presses the mouse once.
public class PackageFunctions extends Sprite {
    private function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + " ok");
        } catch (e:Error) {
            trace(what + " " + e.errorID);
        }
    }

    public function PackageFunctions() {
        trace("escape " + escapeMultiByte("a b-c\u00e9") + " " + escapeMultiByte(null));
        trace("unescape [" + unescapeMultiByte("x%41%4G!y") + "] [" + unescapeMultiByte("%G1") + "] [" +
              unescapeMultiByte("%C3%A9%2") + "]");
        trace("random 0 " + generateRandomBytes(0));
        var b:ByteArray = generateRandomBytes(1024);
        trace("random 1024 length " + b.length);
        attempt("random 1025", function ():void { generateRandomBytes(1025); });
        attempt("QzExecute", function ():void { QzExecute("x"); });
        attempt("navigate null", function ():void { navigateToURL(null); });
        attempt("navigate outside an event", function ():void { navigateToURL(new URLRequest("http://a.example/x")); });
        attempt("send to a blocked port", function ():void { sendToURL(new URLRequest("http://a.example:25/x")); });
        attempt("navigate asfunction", function ():void { navigateToURL(new URLRequest("asfunction:f"), "_blank"); });
        stage.addEventListener(MouseEvent.MOUSE_DOWN, pressed);
        trace("ready");
    }

    private function pressed(e:MouseEvent):void {
        attempt("mailto in an event", function ():void { navigateToURL(new URLRequest("mailto:a@b.example")); });
        attempt("ftp in an event", function ():void { navigateToURL(new URLRequest("ftp://b.example/f")); });
        attempt("http in an event", function ():void { navigateToURL(new URLRequest("http://c.example/page"), "side"); });
        trace("pressed");
    }
}
}
