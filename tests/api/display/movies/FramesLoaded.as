package {
import tevix.display.MovieClip;
import tevix.events.Event;

// The document clip of a movie that arrives in pieces: framesLoaded rises
// with the frames whose tags are all there, up to totalFrames.
public class FramesLoaded extends MovieClip {
    public function FramesLoaded() {
        stop();
        tell();
        addEventListener(Event.ENTER_FRAME, tick);
    }

    private function tell():void {
        trace("framesLoaded " + framesLoaded + " of " + totalFrames);
    }

    private function tick(e:Event):void { tell(); }
}
}
