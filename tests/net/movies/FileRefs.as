// File references against the loopback peer: the host's dialogs answer with
// the files of QEL_FILE_DIALOG and the folder of QEL_SAVE_TARGET. Checks,
// the chosen file's facts, load, multipart and bare uploads, downloads into
// the folder (also failed and cancelled ones), save, and the list browse.
package {
import tevix.display.Sprite;
import tevix.events.DataEvent;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.FileFilter;
import tevix.net.FileReference;
import tevix.net.FileReferenceList;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.utils.ByteArray;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

public class FileRefs extends Sprite {
    private var base:String;
    private var steps:Array;
    private var file:FileReference;

    public function FileRefs() {
        steps = [errors, browse, load, upload, uploadSlowAnswer, uploadFailed, uploadBare, download, downloadFailed, downloadNamed,
                 downloadCancelled, save, list, last];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            next();
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function next():void {
        var step:Function = steps.shift();
        step();
    }

    private function attempt(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
    }

    // Every event of `f` traced, progress once per run of them; `then` after
    // the event named `end` (or any of them when an array).
    private function watch(f:FileReference, name:String, ends:Array, then:Function):void {
        var lastType:String = "";
        var log:Function = function (e:Event):void {
            var t:String = e.type;
            if (t == "progress" && lastType == "progress") return;
            lastType = t;
            if (e is HTTPStatusEvent) t += " " + HTTPStatusEvent(e).status;
            if (e is IOErrorEvent) t += " " + IOErrorEvent(e).errorID;
            if (e is DataEvent) t += " " + summary(DataEvent(e).data);
            trace(name + ": " + t);
            if (ends.indexOf(e.type) >= 0) {
                for each (var type:String in types) f.removeEventListener(type, log);
                then();
            }
        };
        var types:Array = ["select", "cancel", "open", "progress", "httpStatus", "httpResponseStatus", "complete",
                           "uploadCompleteData", "ioError", "securityError"];
        for each (var type:String in types) f.addEventListener(type, log);
    }

    // The peer's echo with the boundary of a multipart body replaced.
    private function summary(text:String):String {
        if (text.charAt(0) != "{") return JSON.stringify(text);
        var o:Object = JSON.parse(text);
        var type:String = o.headers["content-type"];
        var body:String = o.body;
        var at:int = type == null ? -1 : type.indexOf("boundary=");
        if (at >= 0) {
            var boundary:String = type.substring(at + 9);
            body = body.split(boundary).join("<" + boundary.length + ">");
            type = type.substring(0, at + 9) + "<" + boundary.length + ">";
        }
        return o.method + " [" + type + "] " + JSON.stringify(body);
    }

    private function errors():void {
        var f:FileReference = new FileReference();
        attempt("name before browse", function ():void { trace(f.name); });
        attempt("size before browse", function ():void { trace(f.size); });
        attempt("upload before browse", function ():void { f.upload(new URLRequest(base + "/echo")); });
        attempt("upload null", function ():void { f.upload(null); });
        attempt("upload empty field", function ():void { f.upload(new URLRequest(base + "/echo"), ""); });
        attempt("download null", function ():void { f.download(null); });
        attempt("download parent name", function ():void { f.download(new URLRequest(base + "/bytes/3"), "../escape.bin"); });
        attempt("download folder name", function ():void { f.download(new URLRequest(base + "/bytes/3"), "a/b.bin"); });
        var bytes:URLRequest = new URLRequest(base + "/echo");
        bytes.method = URLRequestMethod.POST;
        bytes.data = new ByteArray();
        attempt("download ByteArray data", function ():void { f.download(bytes); });
        attempt("mixed mac types", function ():void {
            f.browse([new FileFilter("Text", "*.txt"), new FileFilter("Images", "*.png", "PNGf")]);
        });
        attempt("filter without extension", function ():void { f.browse([new FileFilter("Text", "")]); });
        try {
            f.save(null);
        } catch (e:ArgumentError) {
            trace("save null: ArgumentError " + e.errorID + " " + e.message);
        }
        next();
    }

    private function browse():void {
        file = new FileReference();
        watch(file, "browse", ["select", "cancel"], function ():void {
            trace("name " + file.name + " size " + file.size + " type " + file.type + " extension " + file.extension +
                  " dated " + (file.modificationDate.time > 0) + " data " + file.data);
            next();
        });
        trace("browse answers " + file.browse([]));
        attempt("second browse", function ():void { new FileReference().browse(); });
        attempt("list browse meanwhile", function ():void { new FileReferenceList().browse(); });
    }

    private function load():void {
        watch(file, "load", ["complete", "ioError"], function ():void {
            trace("data " + file.data.length + " bytes: " + file.data.readUTFBytes(file.data.length));
            next();
        });
        file.load();
        attempt("load again", function ():void { file.load(); });
        trace("data while loading " + file.data);
    }

    private function upload():void {
        watch(file, "upload", ["uploadCompleteData", "ioError"], next);
        var r:URLRequest = new URLRequest(base + "/echo");
        r.method = URLRequestMethod.POST;
        r.data = "a=1&&b=&=3&c=x+y%21";
        file.upload(r, "doc");
        attempt("second operation", function ():void { file.load(); });
    }

    // The answer's body comes a byte at a time, over many polls.
    private function uploadSlowAnswer():void {
        watch(file, "upload slow", ["uploadCompleteData", "ioError"], next);
        var r:URLRequest = new URLRequest(base + "/slow?gap=0.15");
        r.method = URLRequestMethod.POST;
        file.upload(r);
    }

    private function uploadFailed():void {
        watch(file, "upload 500", ["ioError", "complete"], next);
        var r:URLRequest = new URLRequest(base + "/status/500");
        r.method = URLRequestMethod.POST;
        file.upload(r);
    }

    private function uploadBare():void {
        watch(file, "bare ftp", ["ioError"], function ():void {
            watch(file, "bare", ["uploadCompleteData", "ioError"], next);
            var r:URLRequest = new URLRequest(base + "/echo");
            r.method = URLRequestMethod.POST;
            r.contentType = "text/plain";
            file.uploadUnencoded(r);
        });
        var ftp:URLRequest = new URLRequest("ftp://127.0.0.1/x");
        ftp.method = URLRequestMethod.POST;
        file.upload(ftp);
    }

    private function download():void {
        var d:FileReference = new FileReference();
        watch(d, "download", ["complete", "ioError", "cancel"], function ():void {
            trace("downloaded as " + d.name);
            next();
        });
        d.download(new URLRequest(base + "/bytes/3000"), "got.bin");
    }

    private function downloadFailed():void {
        var d:FileReference = new FileReference();
        watch(d, "download 404", ["complete", "ioError"], next);
        d.download(new URLRequest(base + "/status/404"), "missing.bin");
    }

    private function downloadNamed():void {
        var d:FileReference = new FileReference();
        watch(d, "server name", ["complete", "ioError"], function ():void {
            trace("named " + d.name);
            next();
        });
        d.download(new URLRequest(base + "/bytes/20?to=../../x"));
    }

    private function downloadCancelled():void {
        var d:FileReference = new FileReference();
        var t:Timer = new Timer(400, 1);
        watch(d, "cancelled", ["complete", "ioError"], function ():void { trace("cancelled download ended"); });
        d.addEventListener(Event.OPEN, function (e:Event):void {
            d.cancel();
            t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { trace("quiet after cancel"); next(); });
            t.start();
        });
        d.download(new URLRequest(base + "/slow?gap=0.2"), "slow.bin");
    }

    private function save():void {
        var s:FileReference = new FileReference();
        watch(s, "save", ["complete", "ioError", "cancel"], function ():void {
            trace("saved as " + s.name);
            next();
        });
        attempt("save bad name", function ():void { new FileReference().save("x", "a:b"); });
        s.save("saved text", "note.txt");
    }

    private function list():void {
        var l:FileReferenceList = new FileReferenceList();
        trace("list before browse " + l.fileList);
        l.addEventListener(Event.SELECT, function (e:Event):void {
            var names:Array = [];
            for each (var f:FileReference in l.fileList) names.push(f.name + " " + f.size);
            trace("list select: " + names.join(", "));
            next();
        });
        l.browse();
    }

    private function last():void {
        trace("done");
    }
}
}
