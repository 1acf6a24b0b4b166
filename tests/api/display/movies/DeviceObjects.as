// A microphone, twice (two script objects of one instance), held by a
// named clip for the legacy bridge's test to find.
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.media.Microphone;

public class DeviceObjects extends Sprite {
    public function DeviceObjects() {
        var holder:MovieClip = new MovieClip();
        holder.name = "holder";
        holder.mic = Microphone.getMicrophone();
        holder.again = Microphone.getMicrophone();
        holder.plain = {};
        addChild(holder);
    }
}
}
