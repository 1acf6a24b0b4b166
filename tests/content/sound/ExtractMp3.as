package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
// Loads the two MP3s beside it (44.1 kHz and 22.05 kHz, stereo), extracts
// each whole and traces its frame count and every 50th frame's floats, for
// check_extract.py to compare with ffmpeg's float decode.
public class ExtractMp3 extends Sprite {
  private var left:int = 2;
  public function ExtractMp3() {
    for each (var name:String in ["extract44.mp3", "extract22.mp3"]) extract(name);
  }
  private function extract(name:String):void {
    var s:Sound = new Sound(new URLRequest(name));
    s.addEventListener(Event.COMPLETE, function (e:Event):void {
      var b:ByteArray = new ByteArray();
      var n:Number = s.extract(b, 10000000, 0);
      var samples:Array = [];
      b.position = 0;
      for (var i:int = 0; i < n; i++) {
        var l:Number = b.readFloat(), r:Number = b.readFloat();
        if (i % 50 == 0) samples.push(i + ":" + l + ":" + r);
      }
      trace(name + " " + n + " " + samples.join(" "));
      if (--left == 0) trace("done");
    });
  }
}
}
