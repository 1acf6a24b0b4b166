// What a loaded movie's background colour does to the stage, as
// LoadedBackgroundTagged (whose own SetBackgroundColor came first) and
// LoadedBackgroundUntagged (which has none) see it: the first movie's tag
// of a list wins, later tags are ignored, and the stage's colour set by
// script applies without taking their place.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class LoadedBackground {
  public static function report(root:Sprite, kid:ByteArray):void {
    trace("start: " + root.stage.color.toString(16));
    var first:Loader = new Loader();
    root.addChild(first);
    first.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("after a kid with 008000: " + root.stage.color.toString(16));
      root.stage.color = 0x123456;
      trace("script set: " + root.stage.color.toString(16));
      var second:Loader = new Loader();
      root.addChild(second);
      second.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
        trace("after a second kid: " + root.stage.color.toString(16));
        trace("done");
      });
      second.loadBytes(kid);
    });
    first.loadBytes(kid);
  }
}
}
package {
import tevix.utils.ByteArray;
// The loaded movie's bytes, bound by the built movie.
public class LoadedBackgroundKid extends ByteArray {}
}
