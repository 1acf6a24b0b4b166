// Loaded by CrossRoot from 127.0.0.1: loads CrossB from "localhost" as
// "b.swf" (which allows nobody) and as "b-allow.swf" (which allows
// 127.0.0.1), and tries to reach each one's content, domain and place in
// the loader; then loads "b.swf" once more into a Sprite of its own
// (requestedContentParent) and tries that container's child operations.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLRequest;
import tevix.system.LoaderContext;
import tevix.system.Security;

public class CrossA extends Sprite {
    public function CrossA() {
        trace("a: sandbox " + Security.sandboxType);
        attempt("a: allowDomain()", function ():void { Security.allowDomain(); });
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace("a's info heard " + (e.error as Error).message);
        });
        var other:String = loaderInfo.url.split("127.0.0.1").join("localhost").split("a.swf").join("");
        load(other + "b.swf", "b", function ():void {
            load(other + "b-allow.swf", "b-allow", function ():void {
                var holder:Sprite = new Sprite();
                addChild(holder);
                load(other + "b.swf", "b-held", function ():void { trace("a: done"); }, holder);
            });
        });
    }

    private static function attempt(name:String, f:Function):void {
        try {
            f();
            trace(name + " no error");
        } catch (e:Error) {
            trace(name + " " + e.errorID);
        }
    }

    private function load(url:String, name:String, then:Function, held:Sprite = null):void {
        var l:Loader = new Loader();
        l.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function (e:UncaughtErrorEvent):void {
            trace(name + "'s loader heard " + (e.error as Error).message);
        });
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            var i:LoaderInfo = l.contentLoaderInfo;
            trace(name + ": sameDomain " + i.sameDomain + " childAllowsParent " + i.childAllowsParent +
                  " parentAllowsChild " + i.parentAllowsChild);
            attempt(name + ": Loader.content", function ():void { var c:Object = l.content; });
            attempt(name + ": LoaderInfo.content", function ():void { var c:Object = i.content; });
            attempt(name + ": LoaderInfo.applicationDomain", function ():void { var d:Object = i.applicationDomain; });
            attempt(name + ": getChildAt", function ():void { var c:Object = l.getChildAt(0); });
            if (held != null) {
                // Another domain's movie in an ordinary container of this one.
                attempt(name + ": holder.getChildAt", function ():void { var c:Object = held.getChildAt(0); });
                attempt(name + ": holder.removeChildAt", function ():void { var c:Object = held.removeChildAt(0); });
                attempt(name + ": holder.swapChildrenAt", function ():void { held.swapChildrenAt(0, 0); });
                trace(name + ": holder.numChildren " + held.numChildren);
                // Its own objects, on its list and in no movie yet, are its own.
                attempt("a: own child", function ():void { addChild(new Sprite()); var c:Object = getChildAt(0); });
                attempt("a: off-list child", function ():void {
                    var box:Sprite = new Sprite();
                    var k:Sprite = new Sprite();
                    k.name = "k";
                    box.addChild(k);
                    var c:Object = box.getChildByName("k");
                    c = box.removeChildAt(0);
                });
            }
            then();
        });
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID);
        });
        l.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            trace(name + ": securityError " + e.errorID);
        });
        var context:LoaderContext = new LoaderContext();
        context.requestedContentParent = held;
        l.load(new URLRequest(url), context);
    }
}
}
