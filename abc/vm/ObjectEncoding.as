// AMF object encodings and the hook through which script code chooses the
// dynamic properties the AMF3 writer puts out.
package tevix.net {

public interface IDynamicPropertyOutput {
    function writeDynamicProperty(name:String, value:*):void;
}

public interface IDynamicPropertyWriter {
    function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
}

[native(cls="ObjectEncodingClass", methods="auto")]
public final class ObjectEncoding {
    public static const AMF0:uint = 0;
    public static const AMF3:uint = 3;
    public static const DEFAULT:uint = 3;

    public static native function get dynamicPropertyWriter():IDynamicPropertyWriter;
    public static native function set dynamicPropertyWriter(object:IDynamicPropertyWriter):void;
}

}

import tevix.net.IDynamicPropertyOutput;

// Handed to IDynamicPropertyWriter.writeDynamicProperties; each call lands in
// the writer that serialises the object.
[native(cls="DynamicPropertyOutputClass", instance="DynamicPropertyOutputObject", methods="auto")]
class DynamicPropertyOutput implements IDynamicPropertyOutput {
    public native function writeDynamicProperty(name:String, value:*):void;
}
