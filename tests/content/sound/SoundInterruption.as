// qel: --frames 100 --input @DIR@/interruption.txt --audio wav:@OUT@/mix.wav
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.utils.ByteArray;
import tevix.utils.getTimer;
// An audio interruption halts the sound output and its end restarts it: a
// playing channel's position moves with the time before, holds while the
// interruption lasts, and moves with the time again from its end (its mix:
// the sine, a silence as long as the interruption, then the sine on from
// where it stopped). The player itself never pauses: frames go on.
public class SoundInterruption extends Sprite {
  private var channel:SoundChannel;
  private var before:Number = -1, during:Array = [], after:Number = -1, afterTime:int;
  private var endTime:int = -1, endPosition:Number;

  public function SoundInterruption() {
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
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function step(e:Event):void {
    var t:int = getTimer(), p:Number = channel.position;
    if (t >= 850 && t < 950 && before < 0) {
      before = p;
      // Played from the start: about the time passed.
      trace("before the interruption the position follows the time " + (p > 700 && p < 1000));
    }
    // Well inside the interruption (a tick of slack at either side).
    if (t >= 1150 && t < 1900) during.push(p);
    if (t >= 2100 && endTime < 0) {
      endTime = t;
      endPosition = p;
      var held:Boolean = during.length >= 10;
      for (var i:int = 1; i < during.length; i++) held = held && during[i] == during[0];
      trace("the position held while interrupted " + held);
      // It holds at what had come back from the output queue. The ticks
      // come every 1000/24 ms and the interruption is handled at the tick
      // of 1000 ms, before the output plays up to it: the device halts at
      // the tick before, 958.33 ms, 42262 frames. Of those the first 1056
      // are the silence queued at open (a buffer of 1024 and 32 frames),
      // then whole mixed buffers of 1024 came back: 1056 + 40 * 1024 =
      // 42016 <= 42262 < 43040, so 40960 frames, 40960 / 44.1 ms.
      trace("it stopped at about the interruption's start " + (Math.abs(during[0] - 40960 / 44.1) < 0.001));
    }
    if (endTime >= 0 && after < 0 && t - endTime >= 1000) {
      after = p;
      // A second later the sound has moved on a second (to a mixing buffer).
      trace("after the end the position follows the time again " + (Math.abs((p - endPosition) - (t - endTime)) < 50));
      removeEventListener(Event.ENTER_FRAME, step);
    }
  }
}
}
