// movie: built
// qel: --frames 1
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.filters.*;
import tevix.utils.getQualifiedClassName;

// The filter lists of two PlaceObject3 tags: an id without a record (9)
// is its byte alone and the blur after it is read, with the blend mode
// after the list; a list whose count passes the tag's end makes the rest
// of its filters drop shadows of all values 0.
public class PlacedFilterLists extends MovieClip {
  public function PlacedFilterLists() {
    for each (var name:String in ["a", "b"]) {
      var c:DisplayObject = getChildByName(name);
      var parts:Array = [];
      for each (var f:BitmapFilter in c.filters) {
        var kind:String = getQualifiedClassName(f);
        var text:String = kind.substring(kind.lastIndexOf(":") + 1);
        if (f is BlurFilter) {
          var bf:BlurFilter = f as BlurFilter;
          text += " " + bf.blurX + "x" + bf.blurY + " q" + bf.quality;
        } else if (f is DropShadowFilter) {
          var d:DropShadowFilter = f as DropShadowFilter;
          text += " " + d.distance + " " + d.color + " " + d.alpha + " " + d.blurX + "x" + d.blurY + " " + d.strength
                  + " q" + d.quality + " " + d.inner + " " + d.knockout + " " + d.hideObject;
        }
        parts.push(text);
      }
      trace(name + ": " + c.blendMode + " [" + parts.join(", ") + "]");
    }
  }
}
}
