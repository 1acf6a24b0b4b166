package {
import tevix.display.*;
import tevix.events.Event;
// An object under no movie's main timeline has no root and no loader info:
// made by script and not placed, held by a container that is not placed, or
// taken off the list again. Under the document both are the document's.
public class FreeStandingRoot extends Sprite {
  public function FreeStandingRoot() {
    trace("document in its constructor:", root == this, loaderInfo != null);
    var s:Sprite = new Sprite();
    var c:Sprite = new Sprite();
    var kinds:Array = [new Shape(), new MovieClip(), new Bitmap(), new SimpleButton(), new Loader()];
    for each (var k:DisplayObject in kinds)
      trace("free " + k + ":", k.root, k.loaderInfo, k.stage);
    trace("free sprite:", s.root, s.loaderInfo);
    c.addChild(s);
    trace("in a free container:", s.root, s.loaderInfo, c.root);
    addChild(c);
    trace("under the document:", s.root == this, s.loaderInfo == loaderInfo, c.root == this);
    removeChild(c);
    trace("taken off:", s.root, s.loaderInfo, c.root);
    trace("stage:", stage.root == stage, stage.loaderInfo == loaderInfo);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      removeEventListener(Event.ENTER_FRAME, arguments.callee);
      trace("document in a frame:", root == e.target, loaderInfo.url == stage.loaderInfo.url);
    });
  }
}
}
