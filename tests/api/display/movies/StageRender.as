// Stage.invalidate and "render": nothing is sent until some code asks; then
// each listener on the stage hears it once before the next render, after
// the frame's own events, however often it was asked; a listener off the
// stage hears nothing, and a request made while "render" goes out is spent
// with it.
package {
import tevix.display.Sprite;
import tevix.events.Event;

public class StageRender extends Sprite {
    private var frame:int = 0;
    private var kid:Sprite = new Sprite();
    private var stray:Sprite = new Sprite();

    public function StageRender() {
        addChild(kid);
        addEventListener(Event.RENDER, function(e:Event):void {
            trace("render document frame " + frame + " target " + (e.target == e.currentTarget));
            if (frame == 4) stage.invalidate();
        });
        kid.addEventListener(Event.RENDER, function(e:Event):void { trace("render kid frame " + frame); });
        stray.addEventListener(Event.RENDER, function(e:Event):void { trace("render stray"); });
        addEventListener(Event.EXIT_FRAME, exitFrame);
        addEventListener(Event.ENTER_FRAME, enterFrame);
    }

    private function enterFrame(e:Event):void {
        frame++;
        if (frame == 2) {
            stage.invalidate();
            stage.invalidate();
        }
        if (frame == 3) {
            // Off the stage: no render for the kid.
            removeChild(kid);
            stage.invalidate();
        }
        if (frame == 4) stage.invalidate();
        if (frame == 7) trace("done");
    }

    private function exitFrame(e:Event):void {
        if (frame >= 2 && frame <= 5) trace("exitFrame " + frame);
    }
}
}
