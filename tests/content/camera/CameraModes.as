// qel: --camera pattern --frames 2
// The size and rate setMode picks from the pattern camera's modes (the
// capture presets 194x144, 480x360, 640x480 and 1280x720, each at the rate
// asked): requests clamped to 1..1920 and 0..60, the area and rate passes in
// the order the favour-area flag gives, the chosen mode cut to the request's
// aspect and, when that is still wider than asked, the request itself.
// Expected values: camera_modes.py with the requests below.
package {
import tevix.display.Sprite;
import tevix.media.Camera;
public class CameraModes extends Sprite {
    public function CameraModes() {
        var cam:Camera = Camera.getCamera();
        var asks:Array = [[0, 0, 0, true], [-5, -5, -1, true], [1, 1, 1, true], [1920, 1080, 60, false],
                          [800, 600, 24, false], [400, 300, 30, true], [1000, 1000, 30, true],
                          [1000, 1000, 30, false], [100, 1000, 30, true], [2000, 100, 5, true],
                          [480, 270, 30, false], [176, 144, 10, true], [352, 288, 20, false], [640, 360, 30, true],
                          [960, 540, 25, true], [1280, 720, 30, true], [1300, 730, 30, true], [239, 180, 30, true],
                          [240, 180, 29.6, false], [720, 480, 12.5, true]];
        for each (var a:Array in asks) {
            cam.setMode(a[0], a[1], a[2], a[3]);
            trace("setMode(" + a.join(", ") + ") -> " + cam.width + "x" + cam.height + " at " + cam.fps);
        }
    }
}
}
