// Classes that write and read their own AMF3 form, and the streams the AMF3
// writer and reader hand them.
package tevix.utils {

public interface IExternalizable {
    function writeExternal(output:IDataOutput):void;
    function readExternal(input:IDataInput):void;
}

}

import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.IDataOutput;

[native(cls="ObjectInputClass", instance="ObjectInputObject", methods="auto")]
class ObjectInput implements IDataInput {
    public native function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void;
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
    public native function get bytesAvailable():uint;
    public native function readObject():*;
    public native function get objectEncoding():uint;
    public native function set objectEncoding(version:uint):void;
    public native function get endian():String;
    public native function set endian(type:String):void;
}

[native(cls="ObjectOutputClass", instance="ObjectOutputObject", methods="auto")]
class ObjectOutput implements IDataOutput {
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
    public native function writeObject(object:*):void;
    public native function get objectEncoding():uint;
    public native function set objectEncoding(version:uint):void;
    public native function get endian():String;
    public native function set endian(type:String):void;
}
