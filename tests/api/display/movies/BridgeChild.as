// Loaded by BridgeParent from another sandbox: reads the parent's bridge,
// may not set it, and exposes its own.
package {
import tevix.display.MovieClip;
import tevix.system.Security;

public class BridgeChild extends MovieClip {
    public function BridgeChild() {
        trace("child: sandbox " + Security.sandboxType);
        var bridge:Object = loaderInfo.parentSandboxBridge;
        trace("child: greet " + bridge.greet("child"));
        var copy:Object = bridge.shared;
        copy.count = 99;
        trace("child: shared copy " + copy.count + ", parent's now " + bridge.shared.count + ", list " + bridge.shared.list);
        bridge.shared = null;
        trace("child: writes change nothing " + (bridge.shared != null));
        var kept:Object = bridge.keep(bridge.shared);
        trace("child: keep returned a copy touched " + kept.touched);
        var greet:Function = bridge.greet;
        trace("child: a method read alone " + greet("again"));
        try {
            loaderInfo.parentSandboxBridge = {};
            trace("child: set the parent's bridge");
        } catch (e:Error) {
            trace("child: parent's bridge " + e.errorID + " " + (e is SecurityError));
        }
        try {
            loaderInfo.childSandboxBridge = 5;
        } catch (e:Error) {
            trace("child: a number " + e.errorID);
        }
        var mine:Object = {
            version: 3,
            echo: function (o:Object):Object { o.changed = true; return o; },
            fail: function ():void { throw new Error("boom", 77); }
        };
        loaderInfo.childSandboxBridge = mine;
        trace("child: own bridge is itself " + (loaderInfo.childSandboxBridge === mine));
    }
}
}
