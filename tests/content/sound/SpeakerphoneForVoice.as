// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.media.SoundMixer;
// The speakerphone choice is the sound mixer's: off at first, read back as
// set, through changes of the playback mode (voice mode routes the sound to
// the speaker while it is set; the host's audio session takes it).
public class SpeakerphoneForVoice extends Sprite {
  public function SpeakerphoneForVoice() {
    trace("at first " + SoundMixer.useSpeakerphoneForVoice);
    SoundMixer.useSpeakerphoneForVoice = true;
    trace("set " + SoundMixer.useSpeakerphoneForVoice);
    SoundMixer.audioPlaybackMode = "voice";
    trace("voice mode " + SoundMixer.useSpeakerphoneForVoice);
    SoundMixer.audioPlaybackMode = "media";
    trace("media mode " + SoundMixer.useSpeakerphoneForVoice);
    SoundMixer.useSpeakerphoneForVoice = false;
    trace("cleared " + SoundMixer.useSpeakerphoneForVoice);
  }
}
}
