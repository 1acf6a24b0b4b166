package {
import tevix.display.Sprite;
import tevix.sampler.*;
import tevix.trace.Trace;

// The trace and sampler functions in a player without a debugger: no
// sampler and no trace state, so each answers its neutral value; argument
// checks still apply.
public class SamplerTable extends Sprite {
  public var field:int = 1;
  public function get prop():int { return 2; }
  private function attempt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }
  public function SamplerTable() {
    startSampling();
    pauseSampling();
    sampleInternalAllocs(true);
    setSamplerCallback(function():void {});
    stopSampling();
    clearSamples();
    attempt("getSampleCount", function():* { return getSampleCount(); });
    attempt("getSamples", function():* { return getSamples(); });
    attempt("getSize 3.5", function():* { return getSize(3.5); });
    attempt("getSize null", function():* { return getSize(null); });
    attempt("getMemberNames", function():* { return getMemberNames(this); });
    attempt("getInvocationCount", function():* { return getInvocationCount(this, new QName("", "attempt")); });
    attempt("isGetterSetter", function():* { return isGetterSetter(this, new QName("", "prop")); });
    attempt("getLexicalScopes", function():* { return getLexicalScopes(attempt); });
    attempt("getSavedThis", function():* { return getSavedThis(attempt); });
    attempt("getMasterString", function():* { return getMasterString("abcdef".substr(2)); });
    var frame:StackFrame = new StackFrame("f", "a.as", 7);
    trace("frame " + frame + " " + new StackFrame("g"));
    trace("levels " + Trace.getLevel(Trace.FILE) + " " + Trace.getLevel(Trace.LISTENER) + " " + Trace.getListener());
    Trace.setLevel(Trace.METHODS, Trace.FILE);
    trace("after setLevel " + Trace.getLevel(Trace.FILE));
    attempt("setListener object", function():* { return Trace.setListener({}); });
    attempt("setListener null", function():* { return Trace.setListener(null); });
    attempt("setListener function", function():* { return Trace.setListener(function():void {}); });
    trace([Trace.OFF, Trace.METHODS, Trace.METHODS_WITH_ARGS, Trace.METHODS_AND_LINES,
           Trace.METHODS_AND_LINES_WITH_ARGS].join(" "));
  }
}
}
