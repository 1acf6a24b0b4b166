// qel: --frames 6
// env: QEL_SAVE_TARGET=@OUT@
package {
import tevix.display.Sprite;
import tevix.events.ProgressEvent;
import tevix.net.FileReference;
import tevix.utils.ByteArray;

// The movie ends while a long save is still being written: the writer is
// stopped and the player exits normally.
public class FileSaveAtExit extends Sprite {
  public function FileSaveAtExit() {
    var data:ByteArray = new ByteArray();
    data.length = 30000000;
    var f:FileReference = new FileReference();
    var first:Boolean = true;
    f.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
      if (first) trace("saving: progress " + e.bytesLoaded + " of " + e.bytesTotal);
      first = false;
    });
    f.save(data, "long.bin");
  }
}
}
