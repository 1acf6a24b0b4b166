// qel: --frames 6 --input @DIR@/lifecycle.txt
// swf-version: 11
package {
import tevix.display.Sprite;
import tevix.display.StageScaleMode;
import tevix.events.Event;
// Before SWF 12 a resize sends "resize" only: the render its handler asks
// for comes when the next frame is drawn.
public class ResizeRenderSwf11 extends Sprite {
  private var frames:int = 0;
  public function ResizeRenderSwf11() {
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });
    addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
      stage.scaleMode = StageScaleMode.NO_SCALE;
      stage.addEventListener(Event.RESIZE, function(e:Event):void {
        trace("resize in frame " + frames);
        stage.invalidate();
      });
      stage.addEventListener(Event.RENDER, function(e:Event):void { trace("render in frame " + frames); });
    });
  }
}
}
