// The document class of a movie that check_frames.py joins with ffmpeg's
// timeline video: it moves the playhead back and forth over the video's
// frames (forward jumps, backward jumps to frames behind the last key
// frame decoded, a stop, a step back) and traces the frame each tick
// leaves the timeline on, which the stage picture after it must show.
package {
import tevix.display.MovieClip;
import tevix.events.Event;

public class TimelineSeek extends MovieClip {
    private var tick:int = 0;

    public function TimelineSeek() {
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++tick;
        if (tick == 7) gotoAndPlay(3);
        else if (tick == 10) gotoAndStop(11);
        else if (tick == 12) gotoAndStop(6);
        else if (tick == 14) prevFrame();
        else if (tick == 16) gotoAndPlay(12);
        else if (tick == 19) gotoAndStop(2);
        trace("shows " + currentFrame);
    }
}
}
