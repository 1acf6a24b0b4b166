// Traces the parameters its loader info gives (loaded by ParamsParent).
package {
import tevix.display.Sprite;
public class ParamsChild extends Sprite {
    public function ParamsChild() {
        var p:Object = loaderInfo.parameters;
        var keys:Array = [];
        for (var k:String in p) keys.push(k + "=" + p[k]);
        keys.sort();
        trace("child url " + loaderInfo.url.substring(loaderInfo.url.lastIndexOf("/") + 1) + " parameters " + keys.join("&"));
    }
}
}
