// The root movie (application content) loads SecurityChild from a file URL
// (the folder's URL from "base.txt" beside it, the child in "sub/"): each
// movie's code acts under its own sandbox and URL, and the child's uncaught
// errors travel its chain of loaders: captured at the root's info, heard at
// the child's own info, then bubbling to its loader and the root's info.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

public class SecurityParent extends Sprite {
    private var loader:Loader = new Loader();

    public function SecurityParent() {
        trace("root: sandbox " + Security.sandboxType);
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("root capture " + (e.error as Error).message + " phase " + e.eventPhase);
        }, true);
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            var text:String = (e.error as Error).message;
            trace("root heard " + text + " phase " + e.eventPhase + " target the child's info " +
                  (e.target == loader.contentLoaderInfo));
            if (text == "prevented") e.preventDefault();
        });
        loader.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("loader heard " + (e.error as Error).message + " phase " + e.eventPhase);
        });
        loader.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            var i:LoaderInfo = loader.contentLoaderInfo;
            trace("root: child's info sameDomain " + i.sameDomain + " childAllowsParent " + i.childAllowsParent +
                  " parentAllowsChild " + i.parentAllowsChild);
        });
        var data:URLLoader = new URLLoader();
        data.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("root: data " + String(data.data).split("\n").join(""));
            var base:URLLoader = new URLLoader();
            base.addEventListener(Event.COMPLETE, function (e:Event):void {
                loader.load(new URLRequest(String(base.data).split("\n").join("") + "sub/child.swf"));
            });
            base.load(new URLRequest("base.txt"));
        });
        data.load(new URLRequest("data.txt"));
    }
}
}
