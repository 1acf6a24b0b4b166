// qel: --camera pattern --frames 75
// The pattern camera on a Video: each "videoFrame" the Video is drawn into
// a bitmap and the frame number read back from its top band: the numbers
// rise at the camera's rate (15, then 30 a second on a stage of 24), and
// setMode changes the size the frames come in. The device is told the rate
// asked, so at 15 a second a number is missing only where the rate limit
// drops a frame that came too soon after a late one. Expected values:
// camera_modes.py for the sizes and rates, camera_frames.py 24 1 29 15 and
// 24 30 59 30 for the frames and currentFPS of the two runs.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;

public class CameraPattern extends Sprite {
    private var cam:Camera;
    private var video:Video;
    private var seen:Array = [];
    private var ticks:int = 0;
    private var phase:int = 0;

    public function CameraPattern() {
        trace("supported " + Camera.isSupported + " names " + Camera.names.join(","));
        cam = Camera.getCamera();
        trace("camera " + (cam != null) + " name " + cam.name + " index " + cam.index + " position " + cam.position);
        trace("defaults " + cam.width + "x" + cam.height + " fps " + cam.fps + " bandwidth " + cam.bandwidth +
              " quality " + cam.quality + " keyFrameInterval " + cam.keyFrameInterval + " motion " +
              cam.motionLevel + "/" + cam.motionTimeout + " loopback " + cam.loopback + " activityLevel " +
              cam.activityLevel + " muted " + cam.muted + " currentFPS " + cam.currentFPS);
        var again:Camera = Camera.getCamera();
        trace("again: another object " + (again != cam) + ", same settings " + (again.width == cam.width));
        trace("by index " + (Camera.getCamera("0") != null) + ", no device 5 " + Camera.getCamera("5"));
        // Events go to the Camera object made last for the instance.
        cam = again;
        var made:Camera = new Camera();
        made.setMode(640, 480, 30);
        trace("made by script " + made.width + " " + made.fps + " " + made.name + " " + made.activityLevel);
        // Sizes the device offers (the presets 194x144 to 1280x720, each at
        // the rate asked) and the ones cut from them. The area scores are
        // fractions: for 44 x 600, 640x480 cut to 35 x 480 (63.6 % of the
        // request, 69.4) beats 1280x720 cut to 53 x 720 (144.5 %, 69.5). The
        // 0.4 a second keeps its fraction (the device is asked for one).
        var asks:Array = [[320, 240, 15], [200, 150, 15], [320, 180, 15], [4000, 3000, 90], [640, 480, 0.4],
                          [44, 600, 15], [128, 600, 15]];
        for each (var a:Array in asks) {
            cam.setMode(a[0], a[1], a[2]);
            trace("setMode(" + a.join(", ") + ") -> " + cam.width + "x" + cam.height + " at " + cam.fps);
        }
        cam.setQuality(0, 0);
        trace("setQuality(0, 0) keeps " + cam.bandwidth + " " + cam.quality);
        cam.setQuality(-5, 150);
        trace("setQuality(-5, 150) -> " + cam.bandwidth + " " + cam.quality);
        cam.setMotionLevel(120, -1);
        trace("setMotionLevel(120, -1) -> " + cam.motionLevel + "/" + cam.motionTimeout);
        cam.setMotionLevel(-3, -5);
        trace("setMotionLevel(-3, -5) -> " + cam.motionLevel + "/" + cam.motionTimeout);
        cam.setKeyFrameInterval(0);
        trace("setKeyFrameInterval(0) -> " + cam.keyFrameInterval);
        cam.setKeyFrameInterval(1000);
        trace("setKeyFrameInterval(1000) -> " + cam.keyFrameInterval);
        cam.setMode(320, 240, 15);
        video = new Video(320, 240);
        video.attachCamera(cam);
        addChild(video);
        cam.addEventListener(Event.VIDEO_FRAME, onFrame);
        addEventListener(Event.ENTER_FRAME, onTick);
    }

    // The picture is drawn at the Video's size: the cells are sampled there.
    private function decode():int {
        var w:int = video.width, h:int = video.height, ph:int = video.videoHeight;
        if (video.videoWidth < 16) return -1;
        var b:BitmapData = new BitmapData(w, h, false, 0x808080);
        b.draw(video);
        var y:int = (Math.min(ph, Math.max(4, int(ph / 8))) >> 1) * h / ph;
        var n:int = 0;
        for (var cell:int = 0; cell < 16; ++cell) {
            var p:uint = b.getPixel(int((cell * 2 + 1) * w / 32), y);
            var luma:int = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
            if (luma > 64 && luma < 192) return -1;
            n = n * 2 + (luma >= 192 ? 1 : 0);
        }
        return n;
    }

    private function onFrame(e:Event):void {
        seen.push(decode() + "@" + ticks);
    }

    private function onTick(e:Event):void {
        ++ticks;
        if (ticks == 30 || ticks == 60) {
            trace((phase == 0 ? "320x240 at 15: " : "160x120 at 30: ") + "video " + video.videoWidth + "x" +
                  video.videoHeight + ", frames " + seen.join(" "));
            trace("currentFPS " + cam.currentFPS);
            seen = [];
            ++phase;
            if (phase == 1) cam.setMode(160, 120, 30);
        }
        if (ticks == 61) {
            video.attachCamera(null);
        }
        if (ticks == 74) trace("detached: frames " + seen.join(" ") + ", activityLevel " + cam.activityLevel);
    }
}
}
