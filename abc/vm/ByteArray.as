// tevix.utils: ByteArray, the data input/output interfaces it implements and
// the name constants its methods take. The byte work is native; compress and
// friends only choose the algorithm name.
package tevix.utils {

public interface IDataInput {
    function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
    function readBoolean():Boolean;
    function readByte():int;
    function readUnsignedByte():uint;
    function readShort():int;
    function readUnsignedShort():uint;
    function readInt():int;
    function readUnsignedInt():uint;
    function readFloat():Number;
    function readDouble():Number;
    function readMultiByte(length:uint, charSet:String):String;
    function readUTF():String;
    function readUTFBytes(length:uint):String;
    function get bytesAvailable():uint;
    function readObject():*;
    function get objectEncoding():uint;
    function set objectEncoding(version:uint):void;
    function get endian():String;
    function set endian(type:String):void;
}

public interface IDataOutput {
    function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
    function writeBoolean(value:Boolean):void;
    function writeByte(value:int):void;
    function writeShort(value:int):void;
    function writeInt(value:int):void;
    function writeUnsignedInt(value:uint):void;
    function writeFloat(value:Number):void;
    function writeDouble(value:Number):void;
    function writeMultiByte(value:String, charSet:String):void;
    function writeUTF(value:String):void;
    function writeUTFBytes(value:String):void;
    function writeObject(object:*):void;
    function get objectEncoding():uint;
    function set objectEncoding(version:uint):void;
    function get endian():String;
    function set endian(type:String):void;
}

public final class CompressionAlgorithm {
    public static const ZLIB:String = "zlib";
    public static const DEFLATE:String = "deflate";
    public static const LZMA:String = "lzma";
}

public final class Endian {
    public static const BIG_ENDIAN:String = "bigEndian";
    public static const LITTLE_ENDIAN:String = "littleEndian";
}

[native(cls="ByteArrayClass", instance="ByteArrayObject", methods="auto")]
public class ByteArray implements IDataInput, IDataOutput {
    public function ByteArray() {}

    public static native function get defaultObjectEncoding():uint;
    public static native function set defaultObjectEncoding(version:uint):void;

    public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
    public native function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
    public native function writeBoolean(value:Boolean):void;
    public native function writeByte(value:int):void;
    public native function writeShort(value:int):void;
    public native function writeInt(value:int):void;
    public native function writeUnsignedInt(value:uint):void;
    public native function writeFloat(value:Number):void;
    public native function writeDouble(value:Number):void;
    public native function writeMultiByte(value:String, charSet:String):void;
    public native function writeUTF(value:String):void;
    public native function writeUTFBytes(value:String):void;
    public native function readBoolean():Boolean;
    public native function readByte():int;
    public native function readUnsignedByte():uint;
    public native function readShort():int;
    public native function readUnsignedShort():uint;
    public native function readInt():int;
    public native function readUnsignedInt():uint;
    public native function readFloat():Number;
    public native function readDouble():Number;
    public native function readMultiByte(length:uint, charSet:String):String;
    public native function readUTF():String;
    public native function readUTFBytes(length:uint):String;
    public native function get length():uint;
    public native function set length(value:uint):void;
    public native function writeObject(object:*):void;
    public native function readObject():*;
    public native function get bytesAvailable():uint;
    public native function get position():uint;
    public native function set position(offset:uint):void;
    public native function get objectEncoding():uint;
    public native function set objectEncoding(version:uint):void;
    public native function get endian():String;
    public native function set endian(type:String):void;
    public native function clear():void;
    public native function atomicCompareAndSwapIntAt(byteIndex:int, expectedValue:int, newValue:int):int;
    public native function atomicCompareAndSwapLength(expectedLength:int, newLength:int):int;
    public native function get shareable():Boolean;
    public native function set shareable(newValue:Boolean):void;

    private native function _compress(algorithm:String):void;
    private native function _uncompress(algorithm:String):void;
    private native function _toString():String;

    public function compress(algorithm:String = "zlib"):void { _compress(algorithm); }
    public function uncompress(algorithm:String = "zlib"):void { _uncompress(algorithm); }
    public function deflate():void { _compress("deflate"); }
    public function inflate():void { _uncompress("deflate"); }
    public function toString():String { return _toString(); }
}

}
