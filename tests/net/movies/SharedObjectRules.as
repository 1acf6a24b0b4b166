// What the allowNetworking mode and the secure flag let shared objects do:
// each factory call traced as "ok" or its error id (with the message of a
// 2146).
package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

public class SharedObjectRules extends Sprite {
    public function SharedObjectRules() {
        var steps:Array = [
            ["getLocal", function ():void { SharedObject.getLocal("plain"); }],
            ["getLocal secure", function ():void { SharedObject.getLocal("safe", null, true); }],
            ["getRemote", function ():void { SharedObject.getRemote("room", "rtmp://media.example/app"); }],
            ["getRemote secure", function ():void { SharedObject.getRemote("room", "rtmp://media.example/app", false, true); }],
            ["getRemote kept secure", function ():void { SharedObject.getRemote("kept", "rtmp://media.example/app", "/", true); }]
        ];
        for each (var step:Array in steps) {
            try {
                step[1]();
                trace(step[0] + " ok");
            } catch (err:Error) {
                trace(step[0] + " " + err.errorID + (err.errorID == 2146 ? " " + err.message : ""));
            }
        }
        trace("done");
    }
}
}
