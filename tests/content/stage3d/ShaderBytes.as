// Shader bytecode for the Stage3D movies, token by token: a header, then
// 24-byte instructions of an opcode, a destination and two sources (or a
// sampler), little-endian.
package {
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class ShaderBytes {
    public static const MOV:int = 0;
    public static const MUL:int = 3;
    public static const TEX:int = 40;
    public static const ATTRIBUTE:int = 0;
    public static const CONSTANT:int = 1;
    public static const TEMPORARY:int = 2;
    public static const OUTPUT:int = 3;
    public static const VARYING:int = 4;
    public static const SAMPLER:int = 5;

    public var bytes:ByteArray = new ByteArray();

    // kind 0 vertex, 1 fragment.
    public function ShaderBytes(kind:int) {
        bytes.endian = Endian.LITTLE_ENDIAN;
        bytes.writeByte(0xA0);
        bytes.writeUnsignedInt(1);
        bytes.writeByte(0xA1);
        bytes.writeByte(kind);
    }
    // Sources: [type, number] read with the identity swizzle; a sampler
    // source: [SAMPLER, number, filter] of a 2D texture, no mip levels
    // (further elements: the texture format, 1 for DXT1; the dimension,
    // 1 for a cube; the wrapping, 1 repeat; the mipmap mode, 1 nearest).
    public function op(code:int, destType:int, destNumber:int, a:Array, b:Array = null):ShaderBytes {
        bytes.writeUnsignedInt(code);
        bytes.writeShort(destNumber);
        bytes.writeByte(15);
        bytes.writeByte(destType);
        source(a);
        source(b);
        return this;
    }
    private function source(s:Array):void {
        if (s == null) {
            bytes.writeUnsignedInt(0);
            bytes.writeUnsignedInt(0);
        } else if (s[0] == SAMPLER) {
            bytes.writeShort(s[1]);
            bytes.writeByte(0);
            bytes.writeByte(0);
            bytes.writeByte(SAMPLER);
            bytes.writeByte((s.length > 3 ? s[3] : 0) | (s.length > 4 ? s[4] << 4 : 0));
            bytes.writeByte(s.length > 5 ? s[5] << 4 : 0);
            bytes.writeByte((s[2] << 4) | (s.length > 6 ? s[6] : 0));
        } else {
            bytes.writeShort(s[1]);
            bytes.writeByte(0);
            bytes.writeByte(0xE4);
            bytes.writeByte(s[0]);
            bytes.writeByte(0);
            bytes.writeByte(0);
            bytes.writeByte(0);
        }
    }

    // The pair of the movies: position from attribute 0, texture
    // coordinates from attribute 1 to varying 0; the fragment is the
    // nearest texel times fragment constant 0.
    public static function vertexProgram():ByteArray {
        return new ShaderBytes(0).op(MOV, OUTPUT, 0, [ATTRIBUTE, 0]).op(MOV, VARYING, 0, [ATTRIBUTE, 1]).bytes;
    }
    public static function fragmentProgram(textureFormat:int = 0):ByteArray {
        return new ShaderBytes(1).op(TEX, TEMPORARY, 0, [VARYING, 0], [SAMPLER, 0, 0, textureFormat])
            .op(MUL, OUTPUT, 0, [TEMPORARY, 0], [CONSTANT, 0]).bytes;
    }
}
}
