// A child movie's loaderInfo.parameters: the variables of the query of the
// URL it was loaded from, decoded (none without a query).
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

public class ParamsParent extends Sprite {
    private var steps:Array;

    public function ParamsParent() {
        steps = [["ParamsChild.swf?a=1&b=two%20words+more&flag", null], ["ParamsChild.swf", null],
                 ["ParamsChild.swf?%zz=1&c=%E2%82%AC#frag", null]];
        next();
    }

    private function next():void {
        if (steps.length == 0) {
            trace("done");
            return;
        }
        var step:Array = steps.shift();
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            var p:Object = l.contentLoaderInfo.parameters;
            var keys:Array = [];
            for (var k:String in p) keys.push(k + "=" + p[k]);
            keys.sort();
            trace("parent sees " + keys.join("&"));
            next();
        });
        l.load(new URLRequest(step[0]), step[1]);
        addChild(l);
    }
}
}
