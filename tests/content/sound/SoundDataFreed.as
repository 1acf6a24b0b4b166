// qel: --frames 40
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.system.System;
import tevix.utils.ByteArray;
// Sounds made and dropped, ten a frame, each holding half a megabyte of
// samples: their data goes with them (the mix test beside this one runs it
// under a memory limit). One is dropped while it plays: its channel keeps
// its samples and ends with its completion.
public class SoundDataFreed extends MovieClip {
  private var made:int = 0;
  private var playing:SoundChannel = null;
  public function SoundDataFreed() {
    var first:Sound = makeSound(22050);
    playing = first.play();
    playing.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
      trace("the dropped sound completed");
    });
    first = null;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      for (var i:int = 0; i < 10; i++) {
        var s:Sound = makeSound(131072);
        if (i == 0) s.play().stop();
        made++;
      }
      System.gc();
      if (made == 300) {
        trace("made " + made + " sounds; the playing one is at " + Math.round(playing.position / 100) / 10 + " s");
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
      }
    });
  }
  private function makeSound(frames:int):Sound {
    var bytes:ByteArray = new ByteArray();
    bytes.length = frames * 8;
    bytes.position = 0;
    var s:Sound = new Sound();
    s.loadPCMFromByteArray(bytes, frames);
    return s;
  }
}
}
