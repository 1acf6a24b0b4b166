package {
import tevix.display.*;
import tevix.events.*;
import tevix.system.*;
import tevix.utils.*;
// Loads more movies, each into an application domain of its own and all
// kept alive, than the player keeps code contexts for: the loads past the
// limit (4096) fail with ioError 2021, not as files of an unknown type, and the
// movies loaded before them stay.
public class ContextFlood extends Sprite {
  private static const LOADS:int = 4200;
  private var loaders:Array = [];
  private var loaded:int = 0;
  private var failed:int = 0;
  private var firstFailure:String = null;
  private var frames:int = 0;

  // The smallest script movie: a header, FileAttributes (script VM), one frame.
  private static function tinyMovie():ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeByte(0x46); b.writeByte(0x57); b.writeByte(0x53); b.writeByte(10);
    b.writeUnsignedInt(23);
    b.writeByte(0);                  // an empty frame rectangle
    b.writeShort(24 << 8);           // 24 frames a second
    b.writeShort(1);                 // one frame
    b.writeShort((69 << 6) | 4); b.writeUnsignedInt(0x08);
    b.writeShort(1 << 6);            // ShowFrame
    b.writeShort(0);                 // End
    return b;
  }
  private function done(e:Event):void { loaded++; }
  private function refused(e:IOErrorEvent):void {
    if (failed++ == 0) firstFailure = e.errorID + ": " + e.text;
  }
  // A few hundred loads a frame, so that no frame's script runs long.
  private function loadSome():void {
    var bytes:ByteArray = tinyMovie();
    for (var i:int = 0; i < 500 && loaders.length < LOADS; i++) {
      var l:Loader = new Loader();
      l.contentLoaderInfo.addEventListener(Event.COMPLETE, done);
      l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, refused);
      l.loadBytes(bytes, new LoaderContext(false, new ApplicationDomain()));
      loaders.push(l);
    }
  }
  private function frame(e:Event):void {
    frames++;
    loadSome();
    if (loaded + failed < LOADS && frames < 60) return;
    trace("loaded " + loaded + ", refused " + failed +
          ", all ended: " + (loaded + failed == LOADS));
    trace("first refusal: " + firstFailure);
    var stillThere:int = 0;
    for each (var l:Loader in loaders) if (l.content != null) stillThere++;
    trace("loaded movies still there: " + (stillThere == loaded));
    removeEventListener(Event.ENTER_FRAME, frame);
  }
  public function ContextFlood() {
    loadSome();
    addEventListener(Event.ENTER_FRAME, frame);
    trace("loading " + LOADS);
  }
}
}
