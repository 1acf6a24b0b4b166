// qel: --camera pattern --frames 12
// What a Video takes as its source: a subclass that overrides the attach
// methods with their own parameter types verifies and runs; other objects
// are refused by type; a Camera made by script (standing for no camera)
// leaves the camera shown attached; null detaches; clear() blanks the
// picture until the camera's next one.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.utils.getQualifiedClassName;

public class VideoAttach extends Sprite {
    private var video:CountingVideo;
    private var cam:Camera;
    private var tick:int = 0;

    public function VideoAttach() {
        video = new CountingVideo(160, 120);
        addChild(video);
        var nc:NetConnection = new NetConnection();
        nc.connect(null);
        var wrong:Array = [["attachCamera", new Sprite()], ["attachCamera", new NetStream(nc)],
                           ["attachNetStream", new Sprite()]];
        for each (var w:Array in wrong) {
            try {
                video[w[0]](w[1]);
                trace(w[0] + "(" + getQualifiedClassName(w[1]) + ") taken");
            } catch (e:TypeError) {
                trace(w[0] + "(" + getQualifiedClassName(w[1]) + "): TypeError " + e.errorID);
            }
        }
        cam = Camera.getCamera();
        video.attachCamera(cam);
        addEventListener(Event.ENTER_FRAME, onFrame);
    }

    private function onFrame(e:Event):void {
        ++tick;
        if (tick == 4) {
            trace("camera shown: " + video.videoWidth + "x" + video.videoHeight);
            video.attachCamera(new Camera());
            trace("after a script-made Camera: " + video.videoWidth + "x" + video.videoHeight);
            video.clear();
            trace("cleared: " + video.videoWidth + "x" + video.videoHeight);
        } else if (tick == 8) {
            trace("next picture: " + video.videoWidth + "x" + video.videoHeight);
            video.attachNetStream(null);
            trace("attachNetStream(null): " + video.videoWidth + "x" + video.videoHeight);
        } else if (tick == 11) {
            trace("still detached: " + video.videoWidth + "x" + video.videoHeight + ", calls through the subclass " +
                  video.calls.join(" "));
        }
    }
}
}

import tevix.media.Camera;
import tevix.media.Video;
import tevix.net.NetStream;

class CountingVideo extends Video {
    public var calls:Array = [];

    public function CountingVideo(w:int, h:int) {
        super(w, h);
    }

    override public function attachNetStream(netStream:NetStream):void {
        calls.push("stream");
        super.attachNetStream(netStream);
    }

    override public function attachCamera(camera:Camera):void {
        calls.push("camera");
        super.attachCamera(camera);
    }
}
