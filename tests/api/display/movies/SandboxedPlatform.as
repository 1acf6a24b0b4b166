package {
import tevix.display.Sprite;
import tevix.media.CameraUI;
import tevix.sampler.*;
import tevix.system.Security;
import tevix.system.svcommand;

// What the platform classes and the sampler refuse or hide by sandbox. The
// test loads this movie from a remote URL and from the application's own
// folder, both in a player with a debugger (so the core has a sampler).
public class SandboxedPlatform extends Sprite {
    public var field:int = 1;
    public function get prop():int { return 2; }
    public function set prop(v:int):void {}
    public function work():int { return 3; }
    private function attempt(what:String, f:Function):void {
        try {
            trace(what + " " + f());
        } catch (e:Error) {
            trace(what + " " + e.errorID);
        }
    }
    public function SandboxedPlatform() {
        var self:Object = this;
        trace("sandbox " + Security.sandboxType);
        attempt("svcommand quit", function():* { svcommand("quit"); return "ok"; });
        attempt("svcommand Quit", function():* { svcommand("Quit"); return "ok"; });
        attempt("svcommand showmenu", function():* { svcommand("showmenu", "false"); return "ok"; });
        attempt("new CameraUI", function():* { return new CameraUI() != null; });
        attempt("getSize 3.5", function():* { return getSize(3.5); });
        attempt("getSize 7", function():* { return getSize(7); });
        attempt("getSize null", function():* { return getSize(null); });
        attempt("getSize object", function():* { return getSize(self) > 0; });
        attempt("getSampleCount", function():* { return getSampleCount() >= 0; });
        attempt("isGetterSetter prop", function():* { return isGetterSetter(self, new QName("", "prop")); });
        attempt("isGetterSetter field", function():* { return isGetterSetter(self, new QName("", "field")); });
        attempt("isGetterSetter null object", function():* { return isGetterSetter(null, new QName("", "prop")); });
        attempt("isGetterSetter null name", function():* { return isGetterSetter(self, null); });
        work();
        work();
        attempt("getInvocationCount work", function():* { return getInvocationCount(self, new QName("", "work")); });
        attempt("getInvocationCount none", function():* { return getInvocationCount(self, new QName("", "nothing")); });
        var bound:Function = work;
        attempt("getSavedThis", function():* { return getSavedThis(bound) == self; });
        var s:String = "abcdefghijklmnopqrstuvwxyz".substr(3, 20);
        attempt("getMasterString", function():* {
            var m:String = getMasterString(s);
            return m == null ? "none" : m.indexOf(s) >= 0;
        });
        var names:Array = [];
        var members:Object = getMemberNames(this);
        if (members != null) for each (var q:QName in members) if (q.localName == "prop" || q.localName == "work") names.push(q.localName);
        names.sort();
        attempt("getMemberNames", function():* { return names.join(","); });
        // Buffered samples, read twice: the second walk was begun before the
        // buffer was cleared and so yields nothing.
        sampleInternalAllocs(true);
        startSampling();
        var junk:Array = [];
        for (var i:int = 0; i < 20; i++) junk.push({n: i});
        pauseSampling();
        var walk:Object = getSamples();
        var count:int = 0, sized:int = 0;
        if (walk != null) for each (var smp:Sample in walk) {
            count++;
            if (smp is NewObjectSample && NewObjectSample(smp).size > 0) sized++;
        }
        trace("samples " + (walk == null ? "none" : (count > 0) + " sized " + (sized > 0)));
        var stale:Object = getSamples();
        clearSamples();
        var after:int = 0;
        if (stale != null) for each (var old:* in stale) after++;
        trace("after clear " + (stale == null ? "none" : after));
        stopSampling();
    }
}
}
