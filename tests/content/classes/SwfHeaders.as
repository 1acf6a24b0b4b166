package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

// Movies whose file header is damaged, loaded from bytes: what the loader
// reports for each.
public class SwfHeaders {
  public static function report():void {
    watch("good", movie("FWS", 13, -1));
    watch("small", movie("FWS", 9, -1));
    watch("lower case", movie("fws", 13, -1));
    watch("version 0", movie("FWS", 0, -1));
    watch("length 7", movie("FWS", 13, 7));
    watch("zws 12", zws(12));
    watch("cws damaged", cwsDamaged());
  }

  private static function body():ByteArray {
    var b:ByteArray = new ByteArray();
    b.endian = Endian.LITTLE_ENDIAN;
    // RECT of 5-bit fields (nbits 15): 0, 2000, 0, 2000 twips
    var bits:Array = [];
    function put(v:int, n:int):void { for (var i:int = n - 1; i >= 0; i--) bits.push((v >> i) & 1); }
    put(15, 5); put(0, 15); put(2000, 15); put(0, 15); put(2000, 15);
    while (bits.length % 8) bits.push(0);
    for (var k:int = 0; k < bits.length; k += 8) {
      var byte:int = 0;
      for (var j:int = 0; j < 8; j++) byte = (byte << 1) | bits[k + j];
      b.writeByte(byte);
    }
    b.writeShort(24 << 8); b.writeShort(1);
    b.writeShort((69 << 6) | 4); b.writeUnsignedInt(8);
    b.writeShort(1 << 6);
    b.writeShort(0);
    return b;
  }

  private static function movie(sig:String, version:int, length:int):ByteArray {
    var b:ByteArray = body();
    var m:ByteArray = new ByteArray();
    m.endian = Endian.LITTLE_ENDIAN;
    m.writeUTFBytes(sig); m.writeByte(version);
    m.writeUnsignedInt(length >= 0 ? length : b.length + 8);
    m.writeBytes(b);
    return m;
  }

  private static function zws(version:int):ByteArray {
    var b:ByteArray = body();
    var m:ByteArray = new ByteArray();
    m.endian = Endian.LITTLE_ENDIAN;
    m.writeUTFBytes("ZWS"); m.writeByte(version); m.writeUnsignedInt(b.length + 8);
    m.writeUnsignedInt(b.length);
    m.writeByte(0x5d); m.writeUnsignedInt(65536);
    m.writeBytes(b);
    return m;
  }

  private static function cwsDamaged():ByteArray {
    var b:ByteArray = body();
    var m:ByteArray = new ByteArray();
    m.endian = Endian.LITTLE_ENDIAN;
    m.writeUTFBytes("CWS"); m.writeByte(13); m.writeUnsignedInt(b.length + 8);
    m.writeByte(0x78); m.writeByte(0x9c);
    for (var i:int = 0; i < 30; i++) m.writeByte(0xff);
    return m;
  }

  private static function watch(name:String, bytes:ByteArray):void {
    var l:Loader = new Loader();
    var i:LoaderInfo = l.contentLoaderInfo;
    i.addEventListener(Event.INIT, function(e:Event):void { trace(name + ": init " + i.swfVersion + " " + i.width + "x" + i.height + " " + i.frameRate + " " + l.content); });
    i.addEventListener(Event.COMPLETE, function(e:Event):void { trace(name + ": complete"); });
    i.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(name + ": ioError " + e.errorID); });
    try { l.loadBytes(bytes); } catch (e:Error) { trace(name + ": threw " + e.errorID); }
  }
}
}
