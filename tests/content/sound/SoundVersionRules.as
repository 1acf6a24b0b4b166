package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.ProgressEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
// What a Sound reports by the content's SWF version (this movie runs as
// SWF 9 and as SWF 13): the position of a sound played from 50 ms with
// three loops, each frame and at its completion, and the
// length of a 22050 Hz MP3 while it loads over HTTP (below SWF 10 its frames at
// their own rate, else counted as 44.1 kHz frames) and once loaded.
public class SoundVersionRules extends Sprite {
  private var channel:SoundChannel;
  private var frame:int = 0;
  private var told:Boolean = false;

  public function SoundVersionRules() {
    // 100 ms of 44.1 kHz stereo shorts.
    var b:ByteArray = new ByteArray();
    for (var i:int = 0; i < 4410; i++) { b.writeShort(i); b.writeShort(-i); }
    b.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(b, 4410, "short", true, 44100);
    // The position is the start offset (50 ms, 2205 frames) and the frames
    // of the sound played: the mixed buffers of 1024 frames the output has
    // taken whole. A loop is 4410 - 2205 = 2205 frames, three 6615. The
    // movie runs at 24 frames a second: this constructor at 42 ms and
    // frames 1 to 3 at 84, 125 and 167 ms (each tick at the whole ms of its
    // frame's time or after). Before each tick the output takes the mix up
    // to the tick's time, a buffer at a time: at 42 ms 1852 frames, so
    // buffers 0 and 1 are mixed and the sound starts in buffer 2, at
    // frame 2048. By frames 1 to 3 the output has reached frames 3704,
    // 5513 and 7365: 1656, 3465 and 5317 of the sound, one, three and five
    // of its buffers taken whole, the next one being read. Below SWF 10
    // the count runs on across the loops: (2205 + 1024) / 44.1 = 73,
    // (2205 + 3072) / 44.1 = 120 and (2205 + 5120) / 44.1 = 166 ms. From
    // SWF 10 each loop counts from its start: the buffer a loop begins in
    // counts only its frames after that start, 3072 - 2205 = 867 in the
    // sound's third buffer and 5120 - 4410 = 710 in its fifth, so 73,
    // (2205 + 867) / 44.1 = 70 and (2205 + 710) / 44.1 = 66 ms. It ends
    // in the seventh buffer (6615 = 6 * 1024 + 471): below SWF 10 the six
    // buffers played before it count, (2205 + 6144) / 44.1 = 189 ms; from
    // SWF 10 what was mixed of the last loop counts whole,
    // (2205 + 2205) / 44.1 = 100 ms.
    channel = s.play(50, 3);
    trace("playing from " + Math.round(channel.position) + " ms");
    channel.addEventListener(Event.SOUND_COMPLETE, function (e:Event):void {
      trace("complete at " + Math.round(channel.position) + " ms");
    });
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frame++;
      if (frame <= 6) trace("frame " + frame + ": " + Math.round(channel.position) + " ms");
      if (frame == 6) loadTone();
    });
  }

  private function loadTone():void {
    var port:URLLoader = new URLLoader();
    port.addEventListener(Event.COMPLETE, function (e:Event):void {
      load(new URLRequest("http://127.0.0.1:" + String(port.data) + "/tone22050.mp3"));
    });
    port.load(new URLRequest("http-port.txt"));
  }

  // The MP3 is a minute of constant bit rate: while it loads, the length
  // of what has come is the part of the minute its bytes are, or half that
  // where its frames count as 44.1 kHz frames.
  private function load(r:URLRequest):void {
    var m:Sound = new Sound();
    m.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
      if (told || e.bytesLoaded < 8192 || e.bytesLoaded >= e.bytesTotal) return;
      told = true;
      var share:Number = m.length / (60000 * e.bytesLoaded / e.bytesTotal);
      trace("while loading: the length is " + Math.round(share * 10) / 10 + " of the time loaded");
    });
    m.addEventListener(Event.COMPLETE, function (e:Event):void {
      trace("loaded: length " + Math.round(m.length) + " ms, told while loading " + told);
      // Each 22050 Hz frame gives two 44.1 kHz frames, the last one too.
      var frames:Number = m.extract(new ByteArray(), 10000000, 0);
      trace("extract gives " + frames + " frames, the length's " + Math.round(m.length * 44.1));
    });
    m.load(r);
  }
}
}
