// qel: --frames 2 --mic tone:440
package {
import tevix.display.Sprite;
import tevix.media.Microphone;
import tevix.media.SoundTransform;
// The members' defaults and edge cases beside those ToneActivity covers,
// and a Microphone made by script: it stands for no microphone, so its
// members answer 0, false or null and its setters change nothing.
public class MicMembers extends Sprite {
  public function MicMembers() {
    var m:Microphone = Microphone.getMicrophone();
    trace("defaults framesPerPacket " + m.framesPerPacket + " encodeQuality " + m.encodeQuality +
          " noiseSuppressionLevel " + m.noiseSuppressionLevel + " enableVAD " + m.enableVAD);
    trace("index 1 " + Microphone.getMicrophone(1) + " index -2 " + Microphone.getMicrophone(-2));
    // Speex-only settings under nellymoser change nothing.
    m.enableVAD = false;
    m.encodeQuality = 3;
    m.noiseSuppressionLevel = -10;
    trace("nellymoser enableVAD " + m.enableVAD + " encodeQuality " + m.encodeQuality +
          " noiseSuppressionLevel " + m.noiseSuppressionLevel);
    m.codec = "Speex";
    m.enableVAD = false;
    m.encodeQuality = -3;
    m.noiseSuppressionLevel = -10;
    trace("speex enableVAD " + m.enableVAD + " encodeQuality " + m.encodeQuality +
          " noiseSuppressionLevel " + m.noiseSuppressionLevel);
    m.codec = "nellymoser";
    var cases:Array = [];
    m.rate = 12.7; cases.push("rate 12.7:" + m.rate);
    m.rate = -4; cases.push("rate -4:" + m.rate);
    m.gain = NaN; cases.push("gain NaN:" + m.gain);
    m.setSilenceLevel(NaN); cases.push("silence NaN:" + m.silenceLevel + "/" + m.silenceTimeout);
    m.setSilenceLevel(12.5, 0); cases.push("silence 12.5,0:" + m.silenceLevel + "/" + m.silenceTimeout);
    m.setSilenceLevel(12.5, 3000); cases.push("silence 12.5,3000:" + m.silenceLevel + "/" + m.silenceTimeout);
    trace(cases.join(" "));
    m.soundTransform = new SoundTransform(0.333, -0.5);
    var t:SoundTransform = m.soundTransform;
    trace("soundTransform " + t.volume + " " + t.leftToLeft + " " + t.leftToRight + " " + t.rightToLeft + " " +
          t.rightToRight);
    var n:Microphone = new Microphone();
    n.gain = 80;
    n.codec = "speex";
    n.setSilenceLevel(50);
    trace("made by script: index " + n.index + " name " + n.name + " gain " + n.gain + " rate " + n.rate +
          " codec " + n.codec + " activityLevel " + n.activityLevel + " silenceLevel " + n.silenceLevel +
          " soundTransform " + n.soundTransform + " muted " + n.muted);
    try { n.codec = null; } catch (e:TypeError) { trace("made by script: null codec " + e.errorID); }
    trace("the device's own gain " + m.gain + " codec " + m.codec);
  }
}
}
