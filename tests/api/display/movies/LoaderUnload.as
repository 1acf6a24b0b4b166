// Reads its own bytes (the root loader info's), then loads the bytes of
// "child.swf" 200 times, each load unloaded with unloadAndStop once it
// completed: every load runs in a code context of its own, and what nothing
// refers to any more is freed, so the loaded copies of the child's class
// and its contents (held weakly here) go.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;

public class LoaderUnload extends Sprite {
    private static const kLoads:int = 200;
    private var child:ByteArray;
    private var seen:Dictionary = new Dictionary(true);
    private var done:int = 0;
    private var loader:Loader = new Loader();

    public function LoaderUnload() {
        var self:ByteArray = loaderInfo.bytes;
        var again:ByteArray = loaderInfo.bytes;
        self.position = 0;
        trace("root bytes: " + self.readUTFBytes(3) + ", length " + (self.length == loaderInfo.bytesTotal) +
              ", fresh copy " + (again != self && again.length == self.length));
        loader.contentLoaderInfo.addEventListener(Event.COMPLETE, loaded);
        loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("unload: load " + done + " failed " + e.text);
        });
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            child = u.data;
            loader.loadBytes(child);
        });
        u.load(new URLRequest("child.swf"));
    }

    private function loaded(e:Event):void {
        var info:LoaderInfo = loader.contentLoaderInfo;
        var cls:Object = info.applicationDomain.getDefinition("LoaderUnloadChild");
        if (done == 0)
            trace("unload: first made " + cls.made + ", content " + (loader.content is Sprite));
        seen[cls] = true;
        seen[loader.content] = true;
        cls = null;
        info = null;
        done++;
        loader.unloadAndStop();
        if (done < kLoads) {
            loader.loadBytes(child);
            return;
        }
        var left:int = 0;
        for (var k:Object in seen) left++;
        // A few may still be seen from the stack (the collector scans it
        // conservatively); kept for good, all of them would be.
        trace("unload: " + done + " loads, classes and contents left: " + (left <= kLoads / 4 ? "few" : left + " of " + (2 * kLoads)));
        trace("unload: done");
    }
}
}
