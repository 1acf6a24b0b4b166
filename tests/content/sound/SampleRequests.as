// qel: --frames 200
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.SampleDataEvent;
import tevix.events.UncaughtErrorEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.utils.ByteArray;
// When a dynamic sound asks for samples, case after case: as it starts
// while its ring has room for another block as large as the largest yet
// (the ring's size follows that block: 4096 frames for blocks of 2048,
// 15834 for 4096, 44099 for 8192), then once a tick whenever the mix has
// taken enough. Each line gives when (within play, or the tick: frames
// since the case began, a tick's requests coming before its frame), the
// position the block will play at and the frames written. Fewer than
// 2048 frames end the sound after them, none at once; a block that is not
// whole frames or an array past 65536 bytes ends it with RangeError 2004;
// a listener's error ends only that tick's requests.
public class SampleRequests extends Sprite {
  private var frame:int = 0;
  private var begun:int = 0;
  private var starting:Boolean = false;
  private var keep:Array = [];
  private var cases:Array = [
    ["blocks of 8192", function(n:int, d:ByteArray):int { return n <= 7 ? 8192 : 0; }],
    ["blocks of 4096", function(n:int, d:ByteArray):int { return n <= 5 ? 4096 : 0; }],
    ["blocks of 2048", function(n:int, d:ByteArray):int { return n <= 4 ? 2048 : 0; }],
    ["a block of 2047", function(n:int, d:ByteArray):int { return 2047; }],
    ["no block", function(n:int, d:ByteArray):int { return 0; }],
    ["a listener that fails once", function(n:int, d:ByteArray):int {
      if (n == 2) throw new Error("boom");
      return n < 5 ? 4096 : 0;
    }],
    ["12 bytes", function(n:int, d:ByteArray):int { d.writeInt(1); d.writeInt(2); d.writeInt(3); return 0; }],
    ["an array grown past 65536 bytes", function(n:int, d:ByteArray):int { d.length = 9000 * 8; return 2048; }]
  ];

  public function SampleRequests() {
    loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
      var err:Error = e.error as Error;
      trace("  uncaught " + (err != null ? err.errorID + " " + err.message : String(e.error)));
      e.preventDefault();
    });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frame++; });
    next();
  }

  private function next():void {
    if (cases.length == 0) {
      trace("done");
      return;
    }
    var c:Array = cases.shift();
    var name:String = c[0], frames:Function = c[1];
    begun = frame;
    trace(name + ":");
    var s:Sound = new Sound();
    var n:int = 0;
    s.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
      n++;
      var f:int = frames(n, e.data);
      trace("  " + (starting ? "as it starts" : "tick " + (frame - begun)) + ": position " + e.position + ", writes " + f);
      for (var i:int = 0; i < f; i++) { e.data.writeFloat(0.25); e.data.writeFloat(-0.25); }
    });
    starting = true;
    var ch:SoundChannel = s.play();
    starting = false;
    keep.push(s, ch);
    ch.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
      trace("  complete at tick " + (frame - begun) + ", position " + Math.round(ch.position) + " ms");
      next();
    });
  }
}
}
