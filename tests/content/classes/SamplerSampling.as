// debug-mode
package {
import tevix.display.Sprite;
import tevix.sampler.*;

// A debugging player has a script sampler, enabled by the configuration's
// default: sampling records what is allocated, the samples come back as
// objects, and clearing them ends an iterator made before.
public class SamplerSampling extends Sprite {
  public var field:int = 1;
  public function get prop():int { return 2; }
  public function set wprop(v:int):void {}
  public function meth():void {}

  public function SamplerSampling() {
    var self:SamplerSampling = this;
    trace("count before sampling " + getSampleCount());
    sampleInternalAllocs(true);
    startSampling();
    var keep:Array = [];
    for (var i:int = 0; i < 50; i++) keep.push({n: i});
    pauseSampling();
    var count:Number = getSampleCount();
    trace("samples while sampling " + (count > 0));
    var seen:int = 0, sized:int = 0, kinds:Object = {};
    for each (var s:Sample in getSamples()) {
      seen++;
      if (s is NewObjectSample) {
        kinds["new"] = true;
        if (NewObjectSample(s).size > 0 && NewObjectSample(s).id > 0) sized++;
      } else {
        kinds[s is DeleteObjectSample ? "delete" : "timer"] = true;
      }
    }
    trace("iterated all " + (seen == count) + " allocations " + kinds["new"] + " sized " + (sized > 0));
    var early:Object = getSamples();
    clearSamples();
    var after:int = 0;
    for each (var s2:* in early) after++;
    trace("after clear: count " + getSampleCount() + ", old iterator yields " + after + ", new one " + getSamples());
    startSampling();
    keep.push({late: true});
    stopSampling();
    trace("after stop " + getSampleCount());
    // New objects of script classes come with their type and, while they
    // live, the object.
    startSampling();
    var things:Array = [new Thing(), new Thing()];
    pauseSampling();
    var typed:int = 0, live:int = 0, typeNames:Object = {};
    for each (var s3:Sample in getSamples()) {
      var n:NewObjectSample = s3 as NewObjectSample;
      if (n == null || n.type == null) continue;
      typeNames[String(n.type)] = true;
      if (n.type == Thing) {
        typed++;
        if (n.object is Thing && things.indexOf(n.object) >= 0 && n.size > 0) live++;
      }
    }
    var listed:Array = [];
    for (var tn:String in typeNames) listed.push(tn);
    listed.sort();
    trace("typed samples " + typed + ", with their object " + live + ", types " + listed.join(" "));
    stopSampling();
    trace("sizes " + [getSize(3.5), getSize(7), getSize(null), getSize(true), getSize({}) > 0].join(" "));
    meth(); meth();
    var v:int = prop;
    wprop = v;
    trace("counts " + [getInvocationCount(self, new QName("", "meth")), getGetterInvocationCount(self, new QName("", "prop")),
                       getSetterInvocationCount(self, new QName("", "wprop")),
                       getInvocationCount(self, new QName("", "missing"))].join(" "));
    // Without an object the name is one the calling code can see.
    escape("a b");
    escape("c");
    trace("global function count " + getInvocationCount(null, new QName("", "escape")));
    trace("getter-setter " + isGetterSetter(self, new QName("", "prop")) + " " + isGetterSetter(self, new QName("", "field")));
    trace("saved this " + (getSavedThis(meth) == self));
  }
}
}
class Thing {
  public var a:int = 1;
}
