// swf-version: 9
// A file reference in a SWF 9 movie: no data, load or save (2014), and no
// one-operation-at-a-time rule, so a second upload while one runs is taken.
// The host's open dialog answers with the file of QEL_FILE_DIALOG.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.net.FileReference;
import tevix.net.URLRequest;
import tevix.utils.Timer;

public class FileRefsOld extends Sprite {
    private function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
    }

    public function FileRefsOld() {
        var f:FileReference = new FileReference();
        attempt("data", function ():* { return f.data; });
        attempt("load", function ():void { f.load(); });
        attempt("save", function ():void { f.save("text", "note.txt"); });
        try {
            f.save(null);
        } catch (e:ArgumentError) {
            trace("save null: ArgumentError " + e.errorID + " " + e.message);
        }
        f.addEventListener(Event.SELECT, function (e:Event):void {
            trace("select " + f.name);
            // Nothing listens on port 1: both uploads would fail later.
            var r:URLRequest = new URLRequest("http://127.0.0.1:1/up");
            attempt("upload", function ():void { f.upload(r); });
            attempt("second upload", function ():void { f.upload(r); });
            f.cancel();
            attempt("data after cancel", function ():* { return f.data; });
            var t:Timer = new Timer(200, 1);
            t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { trace("done"); });
            t.start();
        });
        attempt("browse", function ():void { f.browse(); });
    }
}
}
