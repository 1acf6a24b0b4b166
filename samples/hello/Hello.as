package {
import tevix.display.MovieClip;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.TimerEvent;
import tevix.text.TextField;
import tevix.text.TextFormat;
import tevix.utils.Timer;

// The sample application: greets, draws a small scene, counts its frames,
// ticks a timer on the player's clock and answers the pointer and keys the
// input script sends.
public class Hello extends MovieClip {
    private var m_frames:int = 0;
    private var m_spinner:Shape;

    public function Hello() {
        trace("hello from the sample");
        drawScene();
        addEventListener(Event.ENTER_FRAME, onFrame);
        var timer:Timer = new Timer(100, 3);
        timer.addEventListener(TimerEvent.TIMER, onTick);
        timer.start();
        for each (var type:String in ["mouseDown", "mouseUp", "keyDown", "touchBegin"])
            addEventListener(type, onInput);
    }

    // A panel, a circle, a spinning square and a caption.
    private function drawScene():void {
        var panel:Sprite = new Sprite();
        panel.graphics.beginFill(0x2E5A88);
        panel.graphics.drawRoundRect(25, 25, 500, 350, 40, 40);
        panel.graphics.endFill();
        addChild(panel);

        var dot:Shape = new Shape();
        dot.graphics.lineStyle(6, 0xFFFFFF);
        dot.graphics.beginFill(0xF2B134);
        dot.graphics.drawCircle(0, 0, 70);
        dot.graphics.endFill();
        dot.x = 160;
        dot.y = 200;
        panel.addChild(dot);

        m_spinner = new Shape();
        m_spinner.graphics.beginFill(0xE05A47, 0.8);
        m_spinner.graphics.drawRect(-60, -60, 120, 120);
        m_spinner.graphics.endFill();
        m_spinner.x = 380;
        m_spinner.y = 200;
        panel.addChild(m_spinner);

        var caption:TextField = new TextField();
        caption.defaultTextFormat = new TextFormat("_sans", 28, 0xFFFFFF);
        caption.width = 400;
        caption.height = 40;
        caption.x = 60;
        caption.y = 40;
        caption.text = "Hello from QEL";
        panel.addChild(caption);
    }

    private function onFrame(e:Event):void {
        m_frames++;
        m_spinner.rotation += 3;
        if (m_frames % 10 == 0) trace("frame " + m_frames);
    }

    private function onTick(e:TimerEvent):void {
        trace("tick " + Timer(e.target).currentCount);
    }

    private function onInput(e:Event):void {
        trace("input " + e.type);
    }
}
}
