// swf-version: 15
// qel: --frames 1
// Number and String behaviour that depends on the content's level (SWF 10:
// level 1, SWF 13: level 4, SWF 15: level 6): toFixed with no places keeps
// the point of a fraction below level 6, and localeCompare with null or
// undefined compares their text from level 2 (below it an empty receiver
// gives 1 and any other 0).
package {
import tevix.display.Sprite;
public class CompatSwitches15 extends Sprite {
    public function CompatSwitches15() {
        trace((0.5).toFixed(0), (0.3).toFixed(0), (-0.3).toFixed(0), (1.5).toFixed(0), (0.25).toFixed(1));
        trace("".localeCompare(null), "x".localeCompare(undefined), "nullx".localeCompare(null), "".localeCompare(undefined));
    }
}
}
