// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// Synchronous FileStream: typed data in both byte orders, AMF objects,
// positions (inside the buffer, beyond the end, large transfers past it),
// the four modes, and the errors of bad arguments and closed streams.
public class FileStreamData extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }
  private function hex(f:File):String {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.READ);
    var out:String = "";
    while (s.bytesAvailable > 0) {
      var b:uint = s.readUnsignedByte();
      out += (b < 16 ? "0" : "") + b.toString(16);
    }
    s.close();
    return out;
  }

  public function FileStreamData() {
    var store:File = File.applicationStorageDirectory;
    var f:File = store.resolvePath("data.bin");
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeInt(0x01020304);
    s.endian = "littleEndian";
    s.writeInt(0x01020304);
    s.writeShort(-2);
    s.endian = "bigEndian";
    s.writeUnsignedInt(0xFFFFFFFE);
    s.writeBoolean(true);
    s.writeByte(-1);
    s.writeFloat(1.5);
    s.writeDouble(-0.25);
    s.writeUTF("h\u00e9");
    s.writeUTFBytes("ok");
    s.writeMultiByte("\u00e9", "iso-8859-1");
    s.writeObject({a: 1, b: ["x", true]});
    s.writeInt(7);
    trace("written position: " + s.position);
    s.close();
    trace("size: " + f.size);
    trace("head: " + hex(f).substr(0, 20));

    s.open(f, FileMode.READ);
    trace("ints: " + s.readInt().toString(16) + " " + (function ():String { s.endian = "littleEndian"; return s.readInt().toString(16) + " " + s.readShort(); })());
    s.endian = "bigEndian";
    trace("uint bool byte: " + s.readUnsignedInt() + " " + s.readBoolean() + " " + s.readByte());
    trace("float double: " + s.readFloat() + " " + s.readDouble());
    trace("utf: " + s.readUTF() + " " + s.readUTFBytes(2) + " " + s.readMultiByte(1, "iso-8859-1"));
    var o:Object = s.readObject();
    trace("object: " + o.a + " " + o.b.join("/") + " then " + s.readInt() + " left " + s.bytesAvailable);
    tryIt("read past the end", function ():* { return s.readByte(); });
    s.position = 4;
    var part:ByteArray = new ByteArray();
    s.readBytes(part, 2, 4);
    trace("readBytes at offset: " + part.length + " " + part[2] + " " + part[5] + " position " + s.position);
    s.position = 0;
    var all:ByteArray = new ByteArray();
    s.readBytes(all);
    trace("readBytes all: " + all.length + " available " + s.bytesAvailable);
    s.position = f.size - 2;
    tryIt("readInt with two left", function ():* { return s.readInt(); });
    trace("still two left: " + s.bytesAvailable);
    tryIt("write to a read stream", function ():void { s.writeByte(1); });
    s.close();
    tryIt("read after close", function ():* { return s.readByte(); });
    tryIt("position after close", function ():* { return s.position; });
    tryIt("close twice", function ():void { s.close(); });
    tryIt("never opened", function ():* { return new FileStream().bytesAvailable; });

    // A hundred bytes, updated in the middle: read 10, write one.
    var u:File = store.resolvePath("u.bin");
    s.open(u, FileMode.WRITE);
    for (var i:int = 0; i < 100; i++) s.writeByte(i);
    s.close();
    s.open(u, FileMode.UPDATE);
    var ten:ByteArray = new ByteArray();
    s.readBytes(ten, 0, 10);
    s.writeByte(0xEE);
    s.close();
    trace("update: size " + u.size + " bytes " + hex(u).substr(16, 8));

    // Beyond the end: zeros up to the position.
    s.open(u, FileMode.UPDATE);
    s.position = 104;
    s.writeByte(0xAA);
    s.close();
    trace("past the end: size " + u.size + " tail " + hex(u).substr(196));

    // Append lands at the end, whatever else happened to the file.
    var ap:FileStream = new FileStream();
    ap.open(u, FileMode.APPEND);
    tryIt("position in append", function ():void { ap.position = 0; });
    var other:FileStream = new FileStream();
    other.open(u, FileMode.APPEND);
    other.writeByte(0x11);
    other.close();
    ap.writeByte(0x22);
    ap.close();
    trace("append: size " + u.size + " tail " + hex(u).substr(204));

    // Write truncates; truncate cuts at the position.
    s.open(u, FileMode.UPDATE);
    s.position = 3;
    s.truncate();
    s.close();
    trace("truncate: " + hex(u));
    s.open(u, FileMode.WRITE);
    s.close();
    trace("write empties: " + u.size);

    // Transfers larger than the buffer, across its boundaries.
    var big:ByteArray = new ByteArray();
    for (i = 0; i < 20000; i++) big.writeByte(i * 7);
    s.open(u, FileMode.WRITE);
    s.writeByte(1);
    s.writeBytes(big);
    s.writeBytes(big, 19990, 5);
    s.close();
    s.open(u, FileMode.READ);
    s.position = 4095;
    var mid:uint = s.readUnsignedByte();
    var back:ByteArray = new ByteArray();
    s.position = 1;
    s.readBytes(back, 0, 20000);
    var same:Boolean = true;
    for (i = 0; i < 20000; i++) if (back[i] != big[i]) same = false;
    trace("large: size " + u.size + " byte 4095 " + (mid == ((4094 * 7) & 255)) + " same " + same + " tail " + s.readUnsignedByte() + " left " + s.bytesAvailable);
    s.close();

    tryIt("endian middle", function ():void { s.endian = "middle"; });
    tryIt("endian null", function ():void { s.endian = null; });
    tryIt("objectEncoding 1", function ():* { s.objectEncoding = 1; return s.objectEncoding; });
    tryIt("objectEncoding after refusal", function ():* { return s.objectEncoding; });
    tryIt("readAhead -1", function ():void { s.readAhead = -1; });
    tryIt("readAhead default", function ():* { return new FileStream().readAhead; });
    tryIt("position -1", function ():void { s.position = -1; });
    tryIt("readBytes null", function ():void { s.readBytes(null); });
    tryIt("openAsync null", function ():void { s.openAsync(null, FileMode.READ); });
    tryIt("open without a path", function ():void { s.open(new File(), FileMode.READ); });
  }
}
}
