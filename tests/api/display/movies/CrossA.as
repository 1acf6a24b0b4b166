// Loaded by CrossRoot from 127.0.0.1: loads CrossB from "localhost" as
// "b.swf" (which allows nobody) and as "b-allow.swf" (which allows
// 127.0.0.1), and tries to reach each one's content and domain.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.net.URLRequest;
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
            load(other + "b-allow.swf", "b-allow", function ():void { trace("a: done"); });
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

    private function load(url:String, name:String, then:Function):void {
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
            then();
        });
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(name + ": ioError " + e.errorID);
        });
        l.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            trace(name + ": securityError " + e.errorID);
        });
        l.load(new URLRequest(url));
    }
}
}
