package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;

// The runner puts a video character named "v" on this movie's timeline, one
// VideoFrame a frame: each frame's picture is traced whole ("picture
// <frame> <w> <h> <hex rows>") for the runner to match against ffmpeg's
// decoding of the same frames; "done" at the last frame.
public class TimelineVideo extends MovieClip {
  public function TimelineVideo() {
    addEventListener(Event.ENTER_FRAME, onFrame);
    // The first frame's picture: this frame's enter event came before.
    onFrame(null);
  }

  private function onFrame(e:Event):void {
    var v:DisplayObject = getChildByName("v");
    if (v) {
      var w:int = int(v.width), h:int = int(v.height);
      var bd:BitmapData = new BitmapData(w, h, false, 0);
      bd.draw(v);
      var rows:Array = [];
      for (var y:int = 0; y < h; y++) {
        var row:Array = [];
        for (var x:int = 0; x < w; x++) {
          var hex:String = bd.getPixel(x, y).toString(16);
          row.push("000000".substr(hex.length) + hex);
        }
        rows.push(row.join(""));
      }
      trace("picture " + currentFrame + " " + w + " " + h + " " + rows.join(""));
    }
    if (currentFrame == totalFrames) {
      stop();
      removeEventListener(Event.ENTER_FRAME, onFrame);
      trace("status NetStream.Play.Stop");
      trace("done");
    }
  }
}
}
