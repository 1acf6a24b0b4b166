// Downloads against the loopback peer into the folder of QEL_SAVE_TARGET:
// an empty response fails although the transfer succeeded, progress is
// reported once twelve bytes were written (none for eleven), a redirect is
// followed; a destination that cannot take the finished file fails after
// its progress, one whose partial file cannot be opened drops the bytes
// (no progress) and fails once.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.FileReference;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class DownloadEdges extends Sprite {
    private var base:String;
    private var cases:Array;

    public function DownloadEdges() {
        cases = [["empty", "/bytes/0", "empty.bin"], ["eleven", "/bytes/11", "eleven.bin"],
                 ["twelve", "/bytes/12", "twelve.bin"], ["redirected", "/redirect/302?to=/bytes/30", "moved.bin"],
                 ["not committed", "/bytes/40", "blocked.bin"], ["not written", "/bytes/50", "unopened.bin"]];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            next();
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function next():void {
        if (cases.length == 0) {
            trace("done");
            return;
        }
        var c:Array = cases.shift();
        var d:FileReference = new FileReference();
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (e is ProgressEvent) t += " " + ProgressEvent(e).bytesLoaded + " of " + ProgressEvent(e).bytesTotal;
            if (e is HTTPStatusEvent) t += " " + HTTPStatusEvent(e).status;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID;
            trace(c[0] + ": " + t);
            if (e.type == "complete" || e.type == "ioError" || e.type == "securityError") {
                // Anything sent after the end would show before the next case.
                var settle:URLLoader = new URLLoader();
                settle.addEventListener(Event.COMPLETE, function (e:Event):void { next(); });
                settle.load(new URLRequest(base + "/bytes/1"));
            }
        };
        for each (var type:String in ["select", "cancel", "open", "progress", "httpStatus", "complete", "ioError",
                                      "securityError"])
            d.addEventListener(type, log);
        d.download(new URLRequest(base + c[1]), c[2]);
    }
}
}
