// movie: built
// qel: --frames 3
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.utils.getQualifiedClassName;

// The placement tags of a timeline: PlaceObject with and without a colour
// transform, PlaceObject2 of an undefined character (nothing placed),
// PlaceObject3 of a bitmap by its image flag and of a shape with a name,
// a blend mode, cacheAsBitmap and visibility; RemoveObject (whose id is
// not looked at) and RemoveObject2; a moved depth.
public class PlacementTags extends MovieClip {
  public function PlacementTags() {
    show("constructed");
    addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { show("frame " + currentFrame); });
  }

  private function show(when:String):void {
    var parts:Array = [];
    for (var i:int = 0; i < numChildren; i++) {
      var c:DisplayObject = getChildAt(i);
      var kind:String = getQualifiedClassName(c);
      var text:String = kind.substring(kind.lastIndexOf(":") + 1) + " " + c.x + "," + c.y + " " + c.width + "x" + c.height;
      if (c.transform.colorTransform.redMultiplier != 1) text += " red " + c.transform.colorTransform.redMultiplier;
      if (c.name.indexOf("instance") != 0) text += " named " + c.name;
      if (c.blendMode != "normal") text += " " + c.blendMode;
      if (c.cacheAsBitmap) text += " cached";
      if (!c.visible) text += " hidden";
      parts.push(text);
    }
    trace(when + ": " + numChildren + " [" + parts.join("; ") + "]");
  }
}
}
