// swf-version: 9
// with: FieldLines.as
package {
import tevix.display.Sprite;

// Before SWF 10 a negative leading reads as its magnitude.
public class LeadingOld extends Sprite {
    public function LeadingOld() {
        trace("leading " + FieldLines.leadings());
    }
}
}
