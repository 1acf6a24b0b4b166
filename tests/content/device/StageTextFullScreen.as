// qel: --frames 6
// swf-version: 15
// Full screen without interaction takes editing away from a StageText on
// the stage (editable reads false) until the stage leaves it.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.StageText;

public class StageTextFullScreen extends Sprite {
    public function StageTextFullScreen() {
        var st:StageText = new StageText();
        st.viewPort = new Rectangle(0, 0, 200, 25);
        st.stage = stage;
        stage.addEventListener("fullScreen", function (e:Event):void {
            trace("fullScreen " + stage.displayState + ": editable " + st.editable);
        });
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            ++frames;
            if (frames == 1) stage.displayState = "fullScreen";
            else if (frames == 5) stage.displayState = "normal";
        });
    }
}
}
