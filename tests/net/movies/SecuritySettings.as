// The Security settings that depend on the content's sandbox and the
// administrator: exactSettings locked once a storage domain was derived
// (SharedObject.getLocal), and disableAVM1Loading with the administrator's
// "DisableAVM1Loading": the getter, and whether a legacy movie (built here:
// a bare SWF 8 frame) and a script-VM one load with the flag off and on;
// img tags of HTML text, which application text drops; and the request
// features only application content has.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SecurityErrorEvent;
import tevix.net.SharedObject;
import tevix.net.URLRequest;
import tevix.net.URLRequestDefaults;
import tevix.system.Security;
import tevix.text.TextField;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class SecuritySettings extends Sprite {
    private var loads:Array;

    public function SecuritySettings() {
        trace("sandbox " + Security.sandboxType);
        exact("set before use", false);
        try { SharedObject.getLocal("prefs"); } catch (e:Error) {}
        exact("set after getLocal", true);
        trace("exactSettings " + Security.exactSettings);
        trace("disableAVM1Loading " + Security.disableAVM1Loading);
        // Images in HTML text: placeholders outside the application only.
        var f:TextField = new TextField();
        f.htmlText = "x<img src='a.png' width='20' id='p'>y";
        trace("img: text " + escape(f.text) + ", html " + (f.htmlText.indexOf('<IMG SRC="a.png" WIDTH="20" ID="p">') >= 0));
        // The extended HTTP features of a request are the application's.
        var r:URLRequest = new URLRequest();
        attempt("method PUT", function():* { r.method = "PUT"; return r.method; });
        attempt("followRedirects", function():* { return r.followRedirects; });
        attempt("defaults userAgent", function():* { return URLRequestDefaults.userAgent != null; });
        loads = [[false, movie(false)], [true, movie(false)], [true, movie(true)], [false, movie(true)]];
        next();
    }

    private function attempt(what:String, f:Function):void {
        try {
            trace(what + ": " + f());
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
    }

    private function exact(what:String, value:Boolean):void {
        try {
            Security.exactSettings = value;
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
    }

    // One empty frame of SWF 8 without FileAttributes, or of SWF 10 with the
    // script-VM bit.
    private static function movie(scriptVM:Boolean):ByteArray {
        var b:ByteArray = new ByteArray();
        b.endian = Endian.LITTLE_ENDIAN;
        b.writeUTFBytes("FWS");
        b.writeByte(scriptVM ? 10 : 8);
        b.writeUnsignedInt(0);
        b.writeByte(0); // an empty frame rectangle
        b.writeShort(12 << 8);
        b.writeShort(1);
        if (scriptVM) {
            b.writeShort(69 << 6 | 4);
            b.writeUnsignedInt(8);
        }
        b.writeShort(1 << 6); // ShowFrame
        b.writeShort(0);
        b.position = 4;
        b.writeUnsignedInt(b.length);
        return b;
    }

    private function next():void {
        if (loads.length == 0) {
            trace("done");
            return;
        }
        var step:Array = loads.shift();
        var what:String = (step[0] ? "flag on, " : "flag off, ") + (step[1][3] == 8 ? "legacy" : "script-VM");
        Security.disableAVM1Loading = step[0];
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
            trace(what + ": loaded");
            next();
        });
        l.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
            trace(what + ": securityError " + e.errorID);
            next();
        });
        l.loadBytes(step[1]);
    }
}
}
