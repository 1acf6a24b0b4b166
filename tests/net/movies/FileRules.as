// What file operations the administrator switches, the allowNetworking mode
// and the user-interaction rule let through: one operation every third frame
// (a dialog that opens is answered before the next), each traced as "ok" or
// its error id (with the message of a 2146).
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.FileReference;
import tevix.net.FileReferenceList;
import tevix.net.URLRequest;

public class FileRules extends Sprite {
    private var steps:Array;
    private var frames:int = 0;

    public function FileRules() {
        steps = [
            ["browse", function ():void { new FileReference().browse(); }],
            ["download", function ():void { new FileReference().download(new URLRequest("http://127.0.0.1:9/f.txt"), "f.txt"); }],
            ["save", function ():void { new FileReference().save("text", "n.txt"); }],
            ["load", function ():void { new FileReference().load(); }],
            ["upload", function ():void { new FileReference().upload(new URLRequest("http://127.0.0.1:9/up")); }],
            ["list", function ():void { new FileReferenceList().browse(); }]
        ];
        addEventListener(Event.ENTER_FRAME, next);
    }

    private function next(e:Event):void {
        if (frames++ % 3 != 0) return; // the last dialog's answer comes first
        if (steps.length == 0) {
            removeEventListener(Event.ENTER_FRAME, next);
            trace("done");
            return;
        }
        var step:Array = steps.shift();
        try {
            step[1]();
            trace(step[0] + " ok");
        } catch (err:Error) {
            trace(step[0] + " " + err.errorID + (err.errorID == 2146 ? " " + err.message : ""));
        }
    }
}
}
