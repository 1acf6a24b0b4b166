// render-mode: direct
// swf-version: 17
// qel: --frames 3
// with: ShaderBytes.as
// Textures as a game uses them, read back with drawToBitmapData:
// - a mipmapped texture whose levels differ, drawn at three scales so
//   that the sampler picks level 0, 2 and 3;
// - cube textures whose six sides differ, sampled along each axis: one
//   filled side by side from bitmaps, one from a raw DXT1 container whose
//   faces come in the order +X, -X, +Y, -Y, +Z, -Z; both show the same;
// - pixels uploaded into "compressed" and "compressedAlpha" textures come
//   back through DXT1 and DXT5 blocks (5:6:5 colours, eight alpha steps);
// - a texture drawn into (render to texture: cleared, a triangle over its
//   upper left half) and then sampled on the back buffer in a second
//   pass, the right way up; sampled through mip levels too, whose levels
//   come from what was drawn (also over levels uploaded before), and a
//   cube whose sides were drawn into, sampled through its levels;
// - streaming textures (2D and cube) sampled while their finer levels are
//   still missing.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DProgramType;
import tevix.display3D.Context3DTextureFormat;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.IndexBuffer3D;
import tevix.display3D.Program3D;
import tevix.display3D.VertexBuffer3D;
import tevix.display3D.textures.CubeTexture;
import tevix.display3D.textures.Texture;
import tevix.display3D.textures.TextureBase;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class Passes extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var quad:IndexBuffer3D;
    private var upperLeft:IndexBuffer3D;

    // The six side colours and their 5:6:5 forms.
    private static const SIDES:Array = [0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF];
    private static const SIDES565:Array = [0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F];
    private static const AXES:Array = [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]];
    private static const AXIS_NAMES:Array = ["+X", "-X", "+Y", "-Y", "+Z", "-Z"];

    public function Passes() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }

    private static function hex(c:uint):String {
        var s:String = c.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }

    private function shot(points:Array):String {
        var out:BitmapData = new BitmapData(64, 64, true, 0);
        c.drawToBitmapData(out);
        var line:Array = [];
        for each (var p:Array in points)
            line.push(hex(out.getPixel32(p[0], p[1])));
        return line.join(" ");
    }

    // Vertex: position from attribute 0, varying 0 = attribute 1 times
    // vertex constant 0. Fragment: the texel of sampler 0 at varying 0.
    private function program(sampler:Array):Program3D {
        var p:Program3D = c.createProgram();
        p.upload(new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0])
                     .op(ShaderBytes.MUL, ShaderBytes.VARYING, 0, [ShaderBytes.ATTRIBUTE, 1], [ShaderBytes.CONSTANT, 0]).bytes,
                 new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0], sampler).bytes);
        return p;
    }

    private function filled(size:int, colour:uint):BitmapData {
        return new BitmapData(size, size, true, colour);
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 64, 0, false);
        // A quad over the whole buffer: position, then (u, v, 1) so that
        // the same attribute serves 2D and cube coordinates.
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 5);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0, 1,  1, 1, 1, 0, 1,  -1, -1, 0, 1, 1,  1, -1, 1, 1, 1]), 0, 4);
        quad = c.createIndexBuffer(6);
        quad.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        upperLeft = c.createIndexBuffer(3);
        upperLeft.uploadFromVector(Vector.<uint>([0, 1, 2]), 0, 3);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_3);

        mipmaps();
        cubes();
        renderToTexture();
        compressedPixels();
        c.present();
        trace("done");
    }

    private function scale(k:Number):void {
        c.setProgramConstantsFromVector(Context3DProgramType.VERTEX, 0, Vector.<Number>([k, k, k, 1]));
    }

    // 8x8 with four levels: red, green, blue, white. 64 pixels over u 0..1
    // magnify level 0; over 0..32 (repeating) four texels a pixel give
    // level 2; over 0..64, level 3.
    private function mipmaps():void {
        var t:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, false);
        var colours:Array = [0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF];
        for (var level:int = 0; level < 4; level++)
            t.uploadFromBitmapData(filled(8 >> level, colours[level]), level);
        // 2D, nearest, repeat, nearest mip level.
        c.setProgram(program([ShaderBytes.SAMPLER, 0, 0, 0, 0, 1, 1]));
        c.setTextureAt(0, t);
        for each (var k:Number in [1, 32, 64]) {
            scale(k);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(quad);
            trace("mip over " + k + ": " + shot([[20, 20], [45, 45]]));
        }
        // Without its last level the texture is incomplete for mipmapping.
        var partial:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, false);
        for (level = 0; level < 3; level++)
            partial.uploadFromBitmapData(filled(8 >> level, colours[level]), level);
        c.setTextureAt(0, partial);
        try {
            c.clear(0, 0, 0, 1);
            c.drawTriangles(quad);
            trace("incomplete: drawn");
        } catch (e:Error) {
            trace("incomplete: " + e.errorID);
        }
        // Two streaming levels: levels arriving coarsest first are sampled
        // from the lowest level on which all are there (magnified at scale
        // 1), the full texture once level 0 is there.
        var streaming:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, false, 2);
        c.setTextureAt(0, streaming);
        scale(1);
        var seen:Array = [];
        for (level = 3; level >= 0; level--) {
            streaming.uploadFromBitmapData(filled(8 >> level, colours[level]), level);
            try {
                c.clear(0, 0, 0, 1);
                c.drawTriangles(quad);
                seen.push(level + " " + shot([[20, 20]]));
            } catch (e:Error) {
                seen.push(level + " " + e.errorID);
            }
        }
        trace("streaming, levels from: " + seen.join(", "));
        c.setTextureAt(0, null);
    }

    private function sampleAxes(t:TextureBase, name:String):void {
        c.setTextureAt(0, t);
        var seen:Array = [];
        for (var i:int = 0; i < 6; i++) {
            // Every vertex gets the axis as its coordinates (scale 0 keeps
            // the attribute out; constant 1 adds the axis).
            c.setProgramConstantsFromVector(Context3DProgramType.VERTEX, 0, Vector.<Number>([0, 0, 0, 0]));
            c.setProgramConstantsFromVector(Context3DProgramType.VERTEX, 1, Vector.<Number>([AXES[i][0], AXES[i][1], AXES[i][2], 1]));
            c.clear(0, 0, 0, 1);
            c.drawTriangles(quad);
            var v:String = shot([[32, 32]]);
            seen.push(AXIS_NAMES[i] + " " + v + (v == hex(SIDES[i]) ? "" : " (side " + SIDES.indexOf(uint("0x" + v)) + ")"));
        }
        trace(name + ": " + seen.join(", "));
    }

    // The cube: sides 0-5 and their levels 4, 2 and 1 in one colour each.
    private function cubes():void {
        // Varying 0 = attribute 1 * vc0 + vc1 (the axis).
        var p:Program3D = c.createProgram();
        var vertex:ShaderBytes = new ShaderBytes(0).op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.ATTRIBUTE, 0])
            .op(ShaderBytes.MUL, ShaderBytes.TEMPORARY, 0, [ShaderBytes.ATTRIBUTE, 1], [ShaderBytes.CONSTANT, 0])
            .op(ADD, ShaderBytes.VARYING, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.CONSTANT, 1]);
        p.upload(vertex.bytes, new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0],
                                                     [ShaderBytes.SAMPLER, 0, 0, 0, 1, 0, 0]).bytes);
        c.setProgram(p);

        var drawn:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.BGRA, false);
        for (var side:int = 0; side < 6; side++)
            for (var level:int = 0; level < 3; level++)
                drawn.uploadFromBitmapData(filled(4 >> level, SIDES[side]), side, level);
        sampleAxes(drawn, "cube from bitmaps");

        var packed:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.COMPRESSED, false);
        packed.uploadCompressedTextureFromByteArray(cubeContainer(), 0);
        sampleAxes(packed, "cube from a container");

        var later:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.COMPRESSED, false);
        later.addEventListener("textureReady", function (e:Event):void {
            c.setProgram(p);
            sampleAxes(later, "cube from a container, asynchronously");
            c.present();
        });
        later.uploadCompressedTextureFromByteArray(cubeContainer(), 0, true);

        // Sides drawn into (cleared in their colours), then sampled with
        // nearest mip levels: the levels are made from the drawing.
        var target:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.BGRA, true);
        for (side = 0; side < 6; side++) {
            c.setRenderToTexture(target, false, 0, side);
            c.clear(((SIDES[side] >> 16) & 255) / 255, ((SIDES[side] >> 8) & 255) / 255, (SIDES[side] & 255) / 255, 1);
        }
        c.setRenderToBackBuffer();
        var levels:Program3D = c.createProgram();
        levels.upload(vertex.bytes, new ShaderBytes(1).op(ShaderBytes.TEX, ShaderBytes.OUTPUT, 0, [ShaderBytes.VARYING, 0],
                                                          [ShaderBytes.SAMPLER, 0, 0, 0, 1, 0, 1]).bytes);
        c.setProgram(levels);
        sampleAxes(target, "cube drawn into, through its levels");
        // A streaming cube (one streaming level) with levels 1 and 2 of
        // every side: sampled through its levels from level 1.
        var streaming:CubeTexture = c.createCubeTexture(4, Context3DTextureFormat.BGRA, false, 1);
        for (side = 0; side < 6; side++)
            for (level = 1; level < 3; level++)
                streaming.uploadFromBitmapData(filled(4 >> level, SIDES[side]), side, level);
        sampleAxes(streaming, "streaming cube from level 1");
        c.setProgram(p);
    }
    private static const ADD:int = 1;

    // Raw DXT1 (format 3) cube of 4x4 with three levels; face f is one
    // block of colour f (colour 1 black, every index 0).
    private static function cubeContainer():ByteArray {
        var body:ByteArray = new ByteArray();
        body.writeByte(0x80 | 3);
        body.writeByte(2);
        body.writeByte(2);
        body.writeByte(3);
        for (var face:int = 0; face < 6; face++)
            for (var level:int = 0; level < 3; level++) {
                length24(body, 8);
                body.writeByte(SIDES565[face] & 0xFF);
                body.writeByte(SIDES565[face] >> 8);
                for (var i:int = 0; i < 6; i++) body.writeByte(0);
                length24(body, 0);
                length24(body, 0);
            }
        var out:ByteArray = new ByteArray();
        out.writeUTFBytes("VXF");
        length24(out, body.length);
        out.writeBytes(body);
        return out;
    }
    private static function length24(b:ByteArray, n:int):void {
        b.writeByte(n >> 16);
        b.writeByte(n >> 8);
        b.writeByte(n);
    }

    // A bitmap with a colour that 5:6:5 cannot hold, half of it another
    // colour, through "compressed" (DXT1) and, with alpha 0x80 and 0x40,
    // through "compressedAlpha" (DXT5); a plain "bgra" texture keeps it.
    private function compressedPixels():void {
        var picture:BitmapData = new BitmapData(8, 8, true, 0x80123456);
        picture.fillRect(new tevix.geom.Rectangle(4, 0, 4, 8), 0x40C0A080);
        scale(1);
        for each (var kind:Array in [[Context3DTextureFormat.BGRA, 0], [Context3DTextureFormat.COMPRESSED, 1],
                                     [Context3DTextureFormat.COMPRESSED_ALPHA, 2]]) {
            var t:Texture = c.createTexture(8, 8, kind[0], false);
            t.uploadFromBitmapData(picture);
            c.setProgram(program([ShaderBytes.SAMPLER, 0, 0, kind[1]]));
            c.setTextureAt(0, t);
            c.setBlendFactors("one", "zero");
            c.clear(0, 0, 0, 1);
            c.drawTriangles(quad);
            trace(kind[0] + " pixels: " + shot([[8, 32], [56, 32]]));
        }
        c.setTextureAt(0, null);
    }

    // Render to an 8x8 texture: orange, with a red triangle over its upper
    // left half (the mipmapped texture's level 0), then sampled over the
    // back buffer. The triangle's half is red at (40, 8) and (8, 40);
    // the other half is orange at (56, 40) and (40, 56).
    private function renderToTexture():void {
        var red:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, false);
        red.uploadFromBitmapData(filled(8, 0xFFFF0000));
        var target:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, true);
        c.setProgram(program([ShaderBytes.SAMPLER, 0, 0]));
        scale(1);
        c.setRenderToTexture(target);
        c.clear(1, 0.5, 0, 1);
        c.setTextureAt(0, red);
        c.drawTriangles(upperLeft);
        c.setRenderToBackBuffer();
        c.clear(0, 0, 0, 1);
        c.setTextureAt(0, target);
        c.drawTriangles(quad);
        trace("second pass: " + shot([[40, 8], [8, 40], [56, 40], [40, 56]]));
        // Through nearest mip levels: level 0 as drawn, and at 64 texels a
        // pixel the last level of a texture cleared to magenta over green
        // levels uploaded before.
        var mipmapped:Program3D = program([ShaderBytes.SAMPLER, 0, 0, 0, 0, 1, 1]);
        c.setProgram(mipmapped);
        c.clear(0, 0, 0, 1);
        c.drawTriangles(quad);
        trace("second pass through mip levels: " + shot([[40, 8], [8, 40], [56, 40], [40, 56]]));
        var over:Texture = c.createTexture(8, 8, Context3DTextureFormat.BGRA, true);
        for (var level:int = 0; level < 4; level++)
            over.uploadFromBitmapData(filled(8 >> level, 0xFF00FF00), level);
        c.setTextureAt(0, null);
        c.setRenderToTexture(over);
        c.clear(1, 0, 1, 1);
        c.setRenderToBackBuffer();
        c.setTextureAt(0, over);
        scale(64);
        c.clear(0, 0, 0, 1);
        c.drawTriangles(quad);
        trace("drawn over uploaded levels, last level: " + shot([[40, 8]]));
        scale(1);
        c.setTextureAt(0, target);
        c.setProgram(program([ShaderBytes.SAMPLER, 0, 0]));
        try {
            c.setRenderToTexture(target);
            c.clear(0, 0, 0, 1);
            c.drawTriangles(quad);
            trace("sampling the target while drawing into it: drawn");
        } catch (e:Error) {
            trace("sampling the target while drawing into it: " + e.errorID);
        }
        c.setRenderToBackBuffer();
        c.setTextureAt(0, null);
    }
}
}
