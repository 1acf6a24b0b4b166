package {
import tevix.utils.ByteArray;
import tevix.utils.Endian;
// A movie of the tags given ([code, body bytes] each; every tag but
// JPEGTables gets character id 1) whose one frame places character 1.
public class BitmapTagMovie {
  public static function of(tags:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    b.writeUTFBytes("FWS"); b.writeByte(10); b.writeUnsignedInt(0);
    b.writeByte(0); b.writeShort(24 << 8); b.writeShort(1);
    b.writeShort(69 << 6 | 4); b.writeUnsignedInt(8);
    for each (var t:Array in tags) {
      var id:Boolean = t[0] != 8; // JPEGTables has no character id
      b.writeShort(t[0] << 6 | 63); b.writeUnsignedInt(t[1].length + (id ? 2 : 0));
      if (id) b.writeShort(1);
      for each (var v:int in t[1]) b.writeByte(v);
    }
    b.writeShort(26 << 6 | 5); b.writeByte(2); b.writeShort(1); b.writeShort(1);
    b.writeShort(1 << 6); b.writeShort(0);
    b.position = 4; b.writeUnsignedInt(b.length);
    return b;
  }
}
}
