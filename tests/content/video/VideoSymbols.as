// movie: built
// qel: --frames 2
// with: LinkedVideo.as SpriteVideo.as
// A library video character bound to a class that extends Video: placed by
// the timeline it is an instance of that class; made by script it takes the
// character's size (not the constructor's 320 x 240) and shows its frame,
// drawn into a bitmap before it is on any list as after.
// A class extending Video bound to a sprite makes no Video: InvalidSWFError.
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.media.Video;
import tevix.utils.getQualifiedClassName;

public class VideoSymbols extends MovieClip {
    public function VideoSymbols() {
        var placed:Video = getChildByName("placed") as Video;
        trace("placed: " + getQualifiedClassName(placed) + " " + describe(placed));
        var made:LinkedVideo = new LinkedVideo();
        trace("made, on no list: " + getQualifiedClassName(made) + " " + describe(made));
        addChild(made);
        made.x = 40;
        trace("made, on the stage: " + describe(made));
        try {
            var wrong:SpriteVideo = new SpriteVideo();
            trace("a sprite made as a Video: " + wrong.width + "x" + wrong.height);
        } catch (e:Error) {
            trace("a sprite made as a Video: " + getQualifiedClassName(e) + " " + e.errorID);
        }
    }

    private function describe(v:Video):String {
        var b:BitmapData = new BitmapData(32, 16, true, 0x12345678);
        b.draw(v);
        return v.width + "x" + v.height + " video " + v.videoWidth + "x" + v.videoHeight + " shows " +
               b.getPixel32(8, 8).toString(16) + " " + b.getPixel32(24, 8).toString(16);
    }
}
}
