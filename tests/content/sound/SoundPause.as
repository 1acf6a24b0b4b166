// qel: --frames 100 --input @DIR@/pause.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.ThrottleEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.utils.ByteArray;
import tevix.utils.getTimer;
// A paused player's sounds hold where they are: a playing channel's
// position does not move while the player is paused, and goes on from
// there with the time once it resumes (its mix: the sine, a silence as long
// as the pause, then the sine on from where it stopped). Coming back tells
// "resume" twice: on leaving the throttled state (still paused), then on
// the player's resume.
public class SoundPause extends Sprite {
  private var channel:SoundChannel;
  private var pausedAt:Number = -1, pausedTime:int;
  private var resumedAt:Number = -1, resumedTime:int;
  private var frames:int = 0;

  public function SoundPause() {
    // Ten seconds of a 441 Hz sine at half scale: one period (100 frames)
    // made once and repeated (a sanitizer build on a loaded machine took
    // longer than the script time limit to compute every frame).
    var period:ByteArray = new ByteArray();
    for (var n:int = 0; n < 100; n++) {
      var v:Number = 0.5 * Math.sin(2 * Math.PI * 441 * n / 44100);
      period.writeFloat(v);
      period.writeFloat(v);
    }
    var b:ByteArray = new ByteArray();
    for (var k:int = 0; k < 4410; k++) b.writeBytes(period);
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, 441000);
    channel = s.play();
    addEventListener(ThrottleEvent.THROTTLE, throttled);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function throttled(e:ThrottleEvent):void {
    if (e.state == "pause") {
      pausedAt = channel.position;
      pausedTime = getTimer();
      trace("paused, playing for about a second " + (pausedAt > 900 && pausedAt < 1100));
    } else if (e.state == "resume") {
      resumedAt = channel.position;
      resumedTime = getTimer();
      trace("resumed after about a second " + (resumedTime - pausedTime >= 1000 && resumedTime - pausedTime < 1300));
      trace("position held while paused " + (resumedAt == pausedAt));
    }
  }

  private function step(e:Event):void {
    if (resumedAt < 0) return;
    if (++frames == 24) {
      // The time since the resume, to within one mixing buffer (23 ms).
      var heard:Number = channel.position - resumedAt, passed:int = getTimer() - resumedTime;
      trace("after the resume the position follows the time " + (Math.abs(heard - passed) < 50));
      removeEventListener(Event.ENTER_FRAME, step);
    }
  }
}
}
