// Appearance properties that change pixels: a transparent drawing with an
// opaque background, a scroll rectangle cutting a drawing, on a stage that
// neither scales nor centres.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class dwire_Picture extends Sprite {
    public function dwire_Picture() {
        // 20 x 10 pixels at (4, 4) drawn fully transparent: only the
        // background shows.
        var back:Sprite = new Sprite();
        back.graphics.beginFill(0x0000ff, 0);
        back.graphics.drawRect(0, 0, 20, 10);
        back.graphics.endFill();
        back.x = 4;
        back.y = 4;
        back.opaqueBackground = 0x00ff00;
        addChild(back);

        // A 20 x 10 red drawing at (4, 18) of which the scroll rectangle
        // shows the 6 x 4 pixels from (2, 3) on, at the object's origin.
        var cut:Sprite = new Sprite();
        cut.graphics.beginFill(0xff0000, 1);
        cut.graphics.drawRect(0, 0, 20, 10);
        cut.graphics.endFill();
        cut.x = 4;
        cut.y = 18;
        cut.scrollRect = new Rectangle(2, 3, 6, 4);
        addChild(cut);
        addEventListener(Event.ENTER_FRAME, layout);
    }

    // The stage is there once the movie is placed.
    private function layout(e:Event):void {
        if (stage == null) return;
        removeEventListener(Event.ENTER_FRAME, layout);
        stage.scaleMode = "noScale";
        stage.align = "TL";
        trace("layout " + stage.scaleMode + " " + stage.align);
    }
}
}
