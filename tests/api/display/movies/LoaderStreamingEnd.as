// Loads whose bytes are still on their way when they end (the loopback
// peer's address in "peer.txt"; the working folder's "child.swf" is
// installed there first, sent 100 bytes or 3000 bytes at a time with long
// gaps, so that only its first piece arrives during the run):
// "closed" is closed once its header is in and hears nothing more;
// "unloaded" is unloaded with unloadAndStop once its first frame played and
// hears "unload" and nothing more; then one load stuck before its first
// frame and one playing its first frame while the rest is due are left
// running as the run ends, so the player shuts down while both arrive.
package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.events.TimerEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

public class LoaderStreamingEnd extends Sprite {
    private var base:String;
    private var steps:Array = ["closed", "unloaded", "ending"];

    public function LoaderStreamingEnd() {
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            install([["/header.swf", "&piece=100&gap=60"], ["/frame.swf", "&piece=3000&gap=60"]], []);
        });
        l.load(new URLRequest("peer.txt"));
    }

    private function install(todo:Array, answers:Array):void {
        if (todo.length == 0) {
            trace("installed: " + answers.join(" "));
            next();
            return;
        }
        var doc:Array = todo.shift();
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            var r:URLRequest = new URLRequest(base + "/configure?path=" + doc[0] + "&type=application/octet-stream" + doc[1]);
            r.method = URLRequestMethod.POST;
            r.data = ByteArray(u.data);
            var post:URLLoader = new URLLoader();
            post.addEventListener(Event.COMPLETE, function (e:Event):void {
                answers.push(String(post.data));
                install(todo, answers);
            });
            post.load(r);
        });
        u.load(new URLRequest("child.swf"));
    }

    // A loader whose every event is told, under this name.
    private function watched(name:String):Loader {
        var l:Loader = new Loader();
        addChild(l);
        var told:Boolean = false;
        l.contentLoaderInfo.addEventListener(Event.OPEN, function (e:Event):void { trace(name + ": open"); });
        l.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
            // The first one only: the pieces' timing is the peer's.
            if (told) return;
            told = true;
            trace(name + ": progress, some bytes " + (e.bytesLoaded > 0 && e.bytesLoaded < e.bytesTotal));
        });
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            trace(name + ": init, frames loaded " + MovieClip(l.content).framesLoaded);
        });
        l.contentLoaderInfo.addEventListener(Event.UNLOAD, function (e:Event):void { trace(name + ": unload"); });
        l.contentLoaderInfo.addEventListener(HTTPStatusEvent.HTTP_STATUS, function (e:Event):void {
            trace(name + ": httpStatus");
        });
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void { trace(name + ": complete"); });
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID);
        });
        return l;
    }

    // The next step after a second in which nothing more may come.
    private function after(name:String, l:Loader):void {
        var t:Timer = new Timer(1000, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void {
            trace(name + ": quiet, content " + l.content + ", children " + l.numChildren);
            next();
        });
        t.start();
    }

    private function next():void {
        var name:String = steps.shift();
        var l:Loader;
        if (name == "closed") {
            l = watched(name);
            l.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
                if (l.contentLoaderInfo.bytesLoaded == 0) return;
                l.close();
                trace("closed: closed");
                after(name, l);
            });
            l.load(new URLRequest(base + "/header.swf"));
        } else if (name == "unloaded") {
            l = watched(name);
            l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
                l.unloadAndStop();
                trace("unloaded: unloaded");
                after(name, l);
            });
            l.load(new URLRequest(base + "/frame.swf"));
        } else {
            // The second starts once the first has its first bytes.
            var stuck:Loader = watched("stuck");
            var playing:Loader = watched("playing");
            stuck.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
                if (stuck.contentLoaderInfo.bytesLoaded == 0) return;
                stuck.contentLoaderInfo.removeEventListener(ProgressEvent.PROGRESS, arguments.callee);
                playing.load(new URLRequest(base + "/frame.swf"));
            });
            playing.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
                trace("parent: ending while both arrive");
            });
            stuck.load(new URLRequest(base + "/header.swf"));
        }
    }
}
}
