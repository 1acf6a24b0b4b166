// A Loader fed as the bytes come (the loopback peer's address in
// "peer.txt"; the working folder's "child.swf" and "damaged.swf" are
// installed there first, to be sent in pieces some time apart): "streamed.swf"
// arrives in pieces, so its first frame plays and "init" comes while the
// rest is on its way, framesLoaded rising with the progress events until
// "complete"; "cut.swf" hangs up after its first frame ("init", then
// ioError 2036, no "complete"); "damaged.swf" is a packed movie whose body
// is no zlib data (ioError 2124, no content).
package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLRequestMethod;
import tevix.utils.ByteArray;

public class LoaderStreaming extends Sprite {
    private var base:String;
    private var steps:Array;

    public function LoaderStreaming() {
        steps = ["streamed", "cut", "damaged"];
        var l:URLLoader = new URLLoader();
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            base = String(l.data).split("\n").join("");
            install([["child.swf", "/streamed.swf", "&piece=3000&gap=1.0"],
                     ["child.swf", "/cut.swf", "&piece=3000&gap=1.0&cut=4000"],
                     ["damaged.swf", "/damaged.swf", "&piece=100&gap=0.1"]], []);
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
            var r:URLRequest = new URLRequest(base + "/configure?path=" + doc[1] + "&type=application/octet-stream" + doc[2]);
            r.method = URLRequestMethod.POST;
            r.data = ByteArray(u.data);
            var post:URLLoader = new URLLoader();
            post.addEventListener(Event.COMPLETE, function (e:Event):void {
                answers.push(String(post.data));
                install(todo, answers);
            });
            post.load(r);
        });
        u.load(new URLRequest(doc[0]));
    }

    private function next():void {
        if (steps.length == 0) {
            trace("parent: done");
            return;
        }
        var name:String = steps.shift();
        var l:Loader = new Loader();
        addChild(l);
        var frames:int = -1;
        var inited:Boolean = false;
        l.contentLoaderInfo.addEventListener(Event.OPEN, function (e:Event):void { trace(name + ": open"); });
        l.contentLoaderInfo.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
            var clip:MovieClip = l.content as MovieClip;
            // Only changes of the count are told: the pieces' timing is the peer's.
            if (clip != null && clip.framesLoaded != frames) {
                frames = clip.framesLoaded;
                trace(name + ": progress, frames loaded " + frames + ", bytes all " + (e.bytesLoaded == e.bytesTotal));
            }
        });
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            var clip:MovieClip = MovieClip(l.content);
            frames = clip.framesLoaded;
            inited = true;
            trace(name + ": init, frames loaded " + frames + " of " + clip.totalFrames + ", bytes " +
                  (l.contentLoaderInfo.bytesLoaded < l.contentLoaderInfo.bytesTotal ? "partly" : "all") + " in");
        });
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            var clip:MovieClip = MovieClip(l.content);
            trace(name + ": complete, frames loaded " + clip.framesLoaded + ", bytes " + l.contentLoaderInfo.bytesLoaded +
                  "/" + l.contentLoaderInfo.bytesTotal);
            // The child's timeline goes on to its last frame.
            addEventListener(Event.ENTER_FRAME, function (e:Event):void {
                if (clip.currentFrame != 3) return;
                removeEventListener(Event.ENTER_FRAME, arguments.callee);
                trace(name + ": the child played to frame 3");
                next();
            });
        });
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID + ", content " + (l.content != null) + ", inited " + inited);
            next();
        });
        l.load(new URLRequest(base + "/" + name + ".swf"));
    }
}
}
