// qel: --frames 10 --input @DIR@/stagetext-older-input.txt
// swf-version: 13
// Content older than SWF 14 sees a StageText not visible by default (its view
// shows all the same), and before SWF 15 selecting all of a single-line
// StageText does nothing, so typing goes on at the end.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.StageText;

public class StageTextOlderContent extends Sprite {
    public function StageTextOlderContent() {
        var st:StageText = new StageText();
        trace("visible: " + st.visible);
        st.text = "old";
        st.selectRange(0, 3);
        st.viewPort = new Rectangle(0, 0, 200, 25);
        st.stage = stage;
        st.addEventListener(Event.CHANGE, function (e:Event):void {
            if (st.text.length == 6) trace("typed: '" + st.text + "'");
        });
    }
}
}
