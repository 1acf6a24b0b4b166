// qel: --frames 20 --input @DIR@/stage-resize.txt
package {
import tevix.display.Sprite;
import tevix.display.StageScaleMode;
import tevix.events.Event;

// In "showAll" script-3 content sees its own frame size as the stage size
// whatever the window, and hears no "resize"; in "noScale" each change of
// the view size sends one "resize", a layout that keeps the size none.
public class StageResizeRules extends Sprite {
  private var frames:int = 0;

  public function StageResizeRules() {
    trace("showAll: " + stage.stageWidth + "x" + stage.stageHeight + " of " + loaderInfo.width + "x" + loaderInfo.height);
    stage.addEventListener(Event.RESIZE, function(e:Event):void {
      trace("resize to " + stage.stageWidth + "x" + stage.stageHeight + " (" + stage.scaleMode + ")");
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      ++frames;
      if (frames == 5) {
        trace("showAll after a window of 800x600: " + stage.stageWidth + "x" + stage.stageHeight);
        stage.scaleMode = StageScaleMode.NO_SCALE;
        trace("noScale: " + stage.stageWidth + "x" + stage.stageHeight);
      }
    });
  }
}
}
