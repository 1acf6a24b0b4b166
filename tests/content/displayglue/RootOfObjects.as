package {
import tevix.display.*;
// root is the first movie root at or above an object: the document for
// what hangs under it, the stage for what script adds to the stage itself,
// and null for an object, or a tree, on no movie.
public class RootOfObjects extends Sprite {
  public function RootOfObjects() {
    var kid:Sprite = new Sprite();
    addChild(kid);
    var deep:Sprite = new Sprite();
    kid.addChild(deep);
    var onStage:Sprite = new Sprite();
    stage.addChild(onStage);
    var free:Sprite = new Sprite();
    var freeKid:Shape = new Shape();
    free.addChild(freeKid);
    trace("document: " + (root === this));
    trace("child: " + (kid.root === this) + ", grandchild: " + (deep.root === this));
    trace("added to the stage: " + (onStage.root === stage));
    trace("stage: " + (stage.root === stage));
    trace("free sprite: " + free.root + ", its child: " + freeKid.root);
    kid.removeChild(deep);
    trace("removed: " + deep.root);
  }
}
}
