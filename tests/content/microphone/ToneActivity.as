// qel: --frames 90 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.events.ActivityEvent;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.media.Microphone;
import tevix.utils.getTimer;
// A 440 Hz tone at a quarter of full scale (mean absolute value 5215 of the
// maximum level 16384): its rate, gain and codec settings, the activity
// level and the "activity" events as the silence level and time-out move
// across it, and the gain that mutes or saturates it. 24 frames a second.
public class ToneActivity extends Sprite {
  private var mic:Microphone;
  private var frame:int = 0;
  public function ToneActivity() {
    mic = Microphone.getMicrophone();
    trace("names " + Microphone.names);
    // Each lookup makes a new script object for the one instance; the
    // newest hears its events.
    var first:Microphone = mic;
    mic = Microphone.getMicrophone();
    trace("new object " + (first != mic) + " index " + mic.index);
    trace("name " + mic.name + " rate " + mic.rate + " gain " + mic.gain + " codec " + mic.codec +
          " muted " + mic.muted);
    trace("silence " + mic.silenceLevel + " " + mic.silenceTimeout + " level " + mic.activityLevel);
    // The rate table, and the codecs' own rates.
    var rates:Array = [];
    for each (var r:int in [1, 5, 6, 8, 9, 11, 12, 16, 17, 22, 23, 30, 44, 100]) {
      mic.rate = r;
      rates.push(r + ":" + mic.rate);
    }
    trace("rates " + rates.join(" "));
    mic.framesPerPacket = 20;
    trace("nellymoser framesPerPacket " + mic.framesPerPacket);
    mic.codec = "SPEEX";
    mic.rate = 44;
    mic.framesPerPacket = 20;
    mic.encodeQuality = 11;
    mic.noiseSuppressionLevel = 5;
    trace("codec " + mic.codec + " rate " + mic.rate + " framesPerPacket " + mic.framesPerPacket +
          " encodeQuality " + mic.encodeQuality + " noiseSuppressionLevel " + mic.noiseSuppressionLevel +
          " enableVAD " + mic.enableVAD);
    mic.codec = "pcmu";
    trace("codec " + mic.codec + " rate " + mic.rate);
    mic.addEventListener(ErrorEvent.ERROR, function(e:ErrorEvent):void { trace("error event: " + e.text); });
    mic.codec = "opus";
    trace("after unknown codec " + mic.codec);
    try { mic.codec = null; } catch (e:TypeError) { trace("null codec " + e.errorID); }
    mic.codec = "nellymoser";
    mic.rate = 8;
    trace("codec " + mic.codec + " rate " + mic.rate);
    var gains:Array = [];
    for each (var g:Number in [-5, 0.0005, 0.001, 25, 150, 50]) {
      mic.gain = g;
      gains.push(g + ":" + mic.gain);
    }
    trace("gains " + gains.join(" "));
    mic.setSilenceLevel(150);
    trace("silence " + mic.silenceLevel + " " + mic.silenceTimeout);
    mic.setSilenceLevel(-3, -7);
    trace("silence " + mic.silenceLevel + " " + mic.silenceTimeout);
    mic.setSilenceLevel(10);
    mic.setUseEchoSuppression(false);
    trace("echo " + mic.useEchoSuppression);
    try { mic.soundTransform = null; } catch (e:TypeError) { trace("null transform " + e.errorID); }

    mic.addEventListener(ActivityEvent.ACTIVITY, function(e:ActivityEvent):void {
      trace("frame " + frame + " activity " + e.activating + " level " + mic.activityLevel);
    });
    mic.setLoopBack(true);
    addEventListener(Event.ENTER_FRAME, step);
  }
  private function step(e:Event):void {
    frame++;
    if (frame == 10) trace("frame 10 level " + mic.activityLevel);
    // Above the tone's level: quiet from here, silent 500 ms later.
    if (frame == 15) mic.setSilenceLevel(40, 500);
    if (frame == 40) mic.setSilenceLevel(31.5);
    if (frame == 45) trace("frame 45 level " + mic.activityLevel);
    if (frame == 50) mic.gain = 100;
    if (frame == 55) trace("frame 55 gain 100 level " + mic.activityLevel);
    if (frame == 60) { mic.gain = 0; mic.setSilenceLevel(10, 200); }
    if (frame == 65) trace("frame 65 gain 0 level " + mic.activityLevel);
    if (frame == 75) mic.gain = 50;
    if (frame == 85) trace("frame 85 level " + mic.activityLevel);
  }
}
}
