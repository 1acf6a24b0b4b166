// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.media.Microphone;
// Without --mic the host has no microphone: none is listed and
// getMicrophone gives null, while the class says microphones are supported.
public class NoMicrophone extends Sprite {
  public function NoMicrophone() {
    trace("isSupported " + Microphone.isSupported);
    trace("names " + Microphone.names.length);
    trace("default " + Microphone.getMicrophone());
    trace("index 0 " + Microphone.getMicrophone(0));
    trace("enhanced " + Microphone.getEnhancedMicrophone());
  }
}
}
