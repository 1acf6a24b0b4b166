package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;

public class FrameOrder extends MovieClip {
    public function FrameOrder() {
        trace("ctor");
        var child:Sprite = new Sprite();
        addChild(child);
        addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("enterFrame " + currentFrame); });
        addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace("frameConstructed"); });
        addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame"); });
        child.addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace("child enterFrame"); });
        addFrameScript(0, frame1, 1, frame2, 3, frame4);
    }
    private function frame1():void { trace("frame 1 script"); }
    private function frame2():void { trace("frame 2 script", this == root); }
    private function frame4():void { trace("frame 4 script"); }
}
}
