package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Flushes and sizes of local objects: any minimum disk space is flushed
// (there is no storage limit), a negative one counts as 0; the size is the
// byte count of the file image (0 when data is empty); setProperty with the
// current value changes nothing; clear deletes the file; a secure object of
// content not loaded over https cannot be made. Run twice: the second run
// finds what the first flushed and clears one object.
public class SharedObjectFlush extends Sprite {
  private static function attempt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function SharedObjectFlush() {
    var so:SharedObject = SharedObject.getLocal("sized");
    var first:Boolean = so.data.a == undefined;
    if (first) {
      trace("empty: size " + so.size + ", flush " + so.flush());
      so.data.a = 1;
      // The image: header 6 + "TCSO" 4 + 6 + name (2 + 5) + 4 + encoding 4, then
      // the AMF3 name "a" (2), the integer 1 (2) and the state byte (1).
      trace("one property: size " + so.size);
      so.setProperty("b", "xy");
      trace("two properties: size " + so.size);
      trace("flush of 10 MB minimum: " + so.flush(10 * 1024 * 1024));
      trace("flush of a negative minimum: " + so.flush(-5));
      var gone:SharedObject = SharedObject.getLocal("gone");
      gone.data.v = true;
      trace("gone: flush " + gone.flush());
      attempt("secure object over file:", function ():* { return SharedObject.getLocal("safe", null, true); });
      return;
    }
    trace("second run: a " + so.data.a + " b " + so.data.b + ", size " + so.size);
    var again:SharedObject = SharedObject.getLocal("gone");
    trace("gone: v " + again.data.v);
    again.clear();
    trace("gone cleared: size " + again.size + ", v " + again.data.v);
  }
}
}
