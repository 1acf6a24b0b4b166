// movie: built
// Script's queries on fields the timeline placed from DefineEditText tags:
// a character's box two pixels further right and down than the text area's
// corner, in the field's own coordinates; a point taken one pixel right and
// one up before it is looked up. "zero" has its bounds from 0, 0 (area from
// 2, 2), "gutter" from -2, -2 (area from 0, 0).
package {
import tevix.display.Sprite;
import tevix.text.TextField;

public class TagFieldQueries extends Sprite {
    public function TagFieldQueries() {
        for each (var name:String in ["zero", "gutter"]) {
            var f:TextField = getChildByName(name) as TextField;
            var b:* = f.getCharBoundaries(0);
            var left:Number = name == "zero" ? 2 : 0;
            var points:Array = [];
            for each (var p:Array in [[left - 0.5, left + 1.5], [left - 1.5, left + 1.5], [left - 0.5, left + 0.5],
                                      [left + 1, left + 2]])
                points.push(p[0] + "," + p[1] + ":" + f.getCharIndexAtPoint(p[0], p[1]) + "/" + f.getLineIndexAtPoint(p[0], p[1]));
            trace(name + " [" + f.text + "] box " + b.x + "," + b.y + " points " + points.join(" "));
        }
    }
}
}
