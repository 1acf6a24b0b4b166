// movie: built
// qel: --frames 40 --input @DIR@/clip-layer-button.txt
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.MouseEvent;
import tevix.geom.Point;
// A clip layer masks the depths below its clip depth; one whose script set
// buttonMode takes the pointer itself where its shapes are, over what it
// masks. "layer" (20 px, a button) clips "masked" (100 px); "plain" (20 px
// at 200,0) clips "masked2" and stays a plain mask. After a frame "layer"
// loses buttonMode. "outer" (at 300,0) clips "masked3": not a button itself,
// it holds the button "inner", which takes the pointer over "masked3" until
// it loses buttonMode too. The objects under the point come the same way:
// what a layer masks, then the buttons of the layer.
public dynamic class ClipLayerButton extends MovieClip {
  public function ClipLayerButton() {
    stop();
    stage.scaleMode = StageScaleMode.NO_SCALE;
    stage.align = StageAlign.TOP_LEFT;
    MovieClip(getChildByName("layer")).buttonMode = true;
    var inner:MovieClip = MovieClip(MovieClip(getChildByName("outer")).getChildByName("inner"));
    inner.buttonMode = true;
    stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
      trace("mouseDown " + e.stageX + "," + e.stageY + " " + e.target.name + ", under it: " +
            getObjectsUnderPoint(new Point(e.stageX, e.stageY)).map(
              function(o:DisplayObject, i:int, a:Array):String { return o is Shape ? "a shape of " + o.parent.name : o.name; }).join(" "));
      if (e.stageX == 10 && e.stageY == 12) MovieClip(getChildByName("layer")).buttonMode = false;
      if (e.stageX == 310 && e.stageY == 12) inner.buttonMode = false;
    }, true);
  }
}
}
