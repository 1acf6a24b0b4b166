package {
import tevix.display.Sprite;

// A Loader of content's that overrides the check the player asks a loader
// before it hands out its child: a method of the player's namespace, which
// content does not have, so the movie's code is refused when it loads
// (the override would otherwise stand between the player and its check).
public class ClosedOverride extends Sprite {
  public function ClosedOverride() {
    trace("made " + new OwnLoader());
  }
}
}

import tevix.display.DisplayObject;
import tevix.display.Loader;

namespace theirs = "http://www.vexli.com/vumbre/player";

class OwnLoader extends Loader {
  override theirs function checkChildAccess(child:DisplayObject, member:String):void {}
}
