// Loads "child.swf" (BridgeChild) by the file URL "where.txt" holds, so the
// child runs in the local-with-file sandbox while this movie is application
// content. Each side exposes an object through a sandbox bridge; the other
// side reaches it only through a proxy, and every value crosses as a copy.
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class BridgeParent extends Sprite {
    private var shared:Object = {count: 1, list: [1, 2]};
    private var heard:Array = [];

    public function BridgeParent() {
        var where:URLLoader = new URLLoader();
        where.addEventListener(Event.COMPLETE, function (e:Event):void {
            var l:Loader = new Loader();
            var info:LoaderInfo = l.contentLoaderInfo;
            info.addEventListener(Event.OPEN, function (e:Event):void {
                info.parentSandboxBridge = {
                    shared: shared,
                    greet: function (who:String):String { return "hello " + who; },
                    keep: function (o:Object):Object { heard.push(o); o.touched = true; return o; }
                };
                trace("parent: own bridge is itself " + (info.parentSandboxBridge.shared === shared));
            });
            info.addEventListener(Event.INIT, function (e:Event):void { fromChild(info); });
            addChild(l);
            l.load(new URLRequest(String(where.data).split("\n").join("")));
        });
        where.load(new URLRequest("where.txt"));
    }

    private function fromChild(info:LoaderInfo):void {
        var bridge:Object = info.childSandboxBridge;
        trace("parent: child's version " + bridge.version + ", has echo " + ("echo" in bridge) +
              ", has nothing " + ("nothing" in bridge));
        var mine:Object = {n: 5};
        var back:Object = bridge.echo(mine);
        trace("parent: echo gives a copy " + (back !== mine) + ", n " + back.n + ", mine changed " + (mine.changed == true) +
              ", back changed " + back.changed);
        try {
            bridge.fail();
        } catch (e:Error) {
            trace("parent: fail threw " + e.message + " " + e.errorID + " " + (e is Error));
        }
        var names:Array = [];
        for (var k:String in bridge) names.push(k);
        names.sort();
        trace("parent: names " + names.join(","));
        trace("parent: kept arguments are copies " + (heard.length == 1 && heard[0] !== shared) +
              ", shared count " + shared.count + ", touched " + shared.touched);
        trace("parent: done");
    }
}
}
