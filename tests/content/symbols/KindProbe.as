package {
import tevix.display.Shape;
public class SpriteAsShape extends Shape {}
}
package {
import tevix.display.Sprite;
public class ShapeAsSprite extends Sprite {}
}
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.UncaughtErrorEvent;
import tevix.utils.getQualifiedClassName;
// What KindChecks does: a Sprite class bound to a shape
// and a Shape class bound to a sprite, made by script and by the timeline.
public class KindProbe {
  public static function run(root:Sprite):void {
    root.loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      trace("uncaught " + getQualifiedClassName(e.error) + " " + e.error.errorID);
      e.preventDefault();
    });
    for each (var made:Class in [ShapeAsSprite, SpriteAsShape]) {
      try {
        trace("new " + getQualifiedClassName(made) + ": " + getQualifiedClassName(new made()));
      } catch (e:Error) {
        trace("new " + getQualifiedClassName(made) + ": " + getQualifiedClassName(e) + " " + e.errorID);
      }
    }
    var frames:int = 0;
    root.addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames != 2) return;
      for each (var name:String in ["shape", "sprite"]) {
        try {
          var d:DisplayObject = root.getChildByName(name);
          trace(name + ": " + (d == null ? "no script object" : getQualifiedClassName(d)));
        } catch (err:Error) {
          trace(name + ": " + getQualifiedClassName(err) + " " + err.errorID);
        }
      }
    });
  }
}
}
