// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.ProgressEvent;
import tevix.media.Sound;
import tevix.utils.ByteArray;
// Tags of MP3 bytes handed over in an array: a version 2.3 tag with a
// title, two comments and a comment of one byte (skipped, no error) before
// the frames, a version 1 tag after them (its track and genre bytes; the
// version 2 values win). The events come as a load's do: progress, then
// id3 for each tag; the frame scan starts after the tag.
public class Id3Tags extends Sprite {
  public function Id3Tags() {
    var b:ByteArray = new ByteArray();
    var frames:ByteArray = new ByteArray();
    frame(frames, "TIT2", [3], "Title two");
    frame(frames, "COMM", [3, 101, 110, 103, 0], "first");
    frame(frames, "COMM", [3, 101, 110, 103, 0], "second");
    frame(frames, "TPE1", [3], "Artist");
    frame(frames, "COMM", [3], "");
    frame(frames, "TALB", [3], "Album");
    b.writeUTFBytes("ID3");
    b.writeByte(3); b.writeByte(0); b.writeByte(0);
    var size:int = frames.length;
    b.writeByte((size >> 21) & 127); b.writeByte((size >> 14) & 127); b.writeByte((size >> 7) & 127); b.writeByte(size & 127);
    b.writeBytes(frames);
    // Ten silent MPEG-1 layer 3 frames of 128 kbit/s at 44.1 kHz.
    for (var f:int = 0; f < 10; f++) {
      b.writeUnsignedInt(0xFFFB9064);
      for (var k:int = 0; k < 413; k++) b.writeByte(0);
    }
    var v1:ByteArray = new ByteArray();
    v1.writeUTFBytes("TAG");
    pad(v1, "Old title\t  ", 30);
    pad(v1, "Old artist", 30);
    pad(v1, "Old album", 30);
    pad(v1, "1999", 4);
    pad(v1, "old comment", 28);
    v1.writeByte(0); v1.writeByte(5); v1.writeByte(17);
    b.writeBytes(v1);
    b.position = 0;
    var s:Sound = new Sound();
    s.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void { trace("progress " + e.bytesLoaded + " of " + e.bytesTotal); });
    s.addEventListener(Event.ID3, function (e:Event):void { trace("id3"); });
    s.loadCompressedDataFromByteArray(b, b.length);
    trace("length " + Math.round(s.length) + " ms");
    var id:Object = s.id3;
    trace("songName " + id.songName + ", TIT2 " + id.TIT2 + ", artist " + id.artist + ", album " + id.album);
    trace("comment " + id.comment + ", COMM " + id.COMM + " (" + (id.COMM is Array) + ")");
    trace("year " + id.year + ", track " + id.track + ", genre " + id.genre);
    id.songName = "changed";
    trace("each read a new object: " + (s.id3 != id) + ", " + s.id3.songName);
    var bad:ByteArray = new ByteArray();
    bad.writeInt(7);
    bad.position = 0;
    for each (var n:uint in [0, 5]) {
      try {
        new Sound().loadCompressedDataFromByteArray(bad, n);
        trace("count " + n + " accepted");
      } catch (e:Error) {
        trace("count " + n + " refused " + e.errorID);
      }
    }
  }

  private static function frame(out:ByteArray, id:String, head:Array, text:String):void {
    var body:ByteArray = new ByteArray();
    for each (var h:int in head) body.writeByte(h);
    body.writeUTFBytes(text);
    out.writeUTFBytes(id);
    out.writeUnsignedInt(body.length);
    out.writeShort(0);
    out.writeBytes(body);
  }

  private static function pad(out:ByteArray, text:String, n:int):void {
    out.writeUTFBytes(text);
    for (var i:int = text.length; i < n; i++) out.writeByte(0);
  }
}
}
