// A microphone and a camera, each twice (two script objects of one
// instance), a Camera made by script and a product manager, held by a
// named clip for the legacy bridge's tests to find.
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.media.Camera;
import tevix.media.Microphone;
import vexli.utils.ProductManager;

public class DeviceObjects extends Sprite {
    public function DeviceObjects() {
        var holder:MovieClip = new MovieClip();
        holder.name = "holder";
        holder.mic = Microphone.getMicrophone();
        holder.again = Microphone.getMicrophone();
        holder.plain = {};
        holder.cam = Camera.getCamera();
        holder.camAgain = Camera.getCamera();
        holder.madeCam = new Camera();
        holder.product = new ProductManager("game");
        addChild(holder);
    }
}
}
