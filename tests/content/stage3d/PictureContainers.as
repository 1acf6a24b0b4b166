// render-mode: direct
// swf-version: 17
// qel: --frames 8
// with: ShaderBytes.as
// Picture and DXT5 containers uploaded from script, each texel read back
// twice: its colour with alpha forced to 1, and its alpha as grey.
// - format 1 (straight RGBA pictures) into a "bgra" texture, its JPEG XR
//   picture with alpha in a plane of its own and interleaved (JxrEncApp -c 22
//   -a 2 / -a 3 of a 4x4 picture): texel (x, y) is red 30 + 60x, green
//   20 + 70y, blue 200 - 40x, alpha 255, 128, 0, 64 by row, the colour kept
//   whole where alpha is 0;
// - format 0 with a 2x2 picture in a 4x4 level: the texels it covers, the
//   others zero;
// - format 5 (raw DXT5) into a "compressedAlpha" texture, synchronously and
//   with "textureReady": rows 0, 1 red, rows 2, 3 blue (colour indices 0, 1),
//   alpha 255, 0, 255, 0 by row (alpha indices 0 and 1 of alpha0 255 and
//   alpha1 0);
// - what does not fit throws its error: a picture of the other pixel format
//   (24bppBGR in format 1, 32bppBGRA in format 0), larger than the level, or
//   cut short; a 2048 x 2048 block container of one level; more levels than
//   the size has; an alpha container into a "compressed" texture.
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
import tevix.display3D.textures.Texture;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

public class PictureContainers extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var quad:IndexBuffer3D;

    private static const PLANAR:String =
        "4949bc012000000024c3dd6f034efe4bb1853d77768dc90f00000000000000000a0001bc0100100000000800000002bc" +
        "0400010000000000000080bc0400010000000400000081bc0400010000000400000082bc0b00010000002506c04283bc" +
        "0b00010000002506c042c0bc0400010000009e000000c1bc04000100000005020000c2bc040001000000a4020000c3bc" +
        "0400010000005c03000000000000574d50484f544f001145c071000300036000c000000c000000c00000000001000000" +
        "09003dffff000001016f5ab16ed800000102fc5f18bd195e95d9441459a40601c20a5461042918103a94c310ccfbb980" +
        "004110520869082088004225078c4683f00000000103f0930314586044618a230c216235181110777ae124c98e8268c7" +
        "b361818c414272320fc1a37143e8b4f1bbeb84961a34ee8c0671e125845123146711c61081884588411c5becf87b4b69" +
        "a5eb0219071387e289edde8c7e70d7c9fe796a30161ba247b97bc11746f77771f8d2d5d3c7a96cfdd1af84d408208210" +
        "610218e208208208308d4410e184204101833e7e13583a8f9b83084692c704442088446123d20c04198f6cac1081fa45" +
        "21f9263c26ac4d190e9842934f2709ac10400441841c408611d0c20230808808820c20804117cb84068211a449f29870" +
        "44031c62091631917118b3ef82083cf4187fe57661c88211064190441611c70b9f89b2a337e44ffb74332da2106d4bf6" +
        "2c10c104fb8810822c10458208984110882490820e208a0410f8307e10fcfc18c2323151107841001144410d6ffde882" +
        "7d4de88e2089acc3e308973c671135321bd20df4d7121dfe39afa209f537a2388226b30f8c225cf19c44d59104fa0810" +
        "c22b184582088041248610810464208946114ff038f800c2322151c20800c8320f8c517b8f4d72877702476f96646b6d" +
        "c5646000574d50484f544f001145c0010003000300802008000001000000060016ffff00000101c6d000000102d192c4" +
        "a508043182ef5100c000000103e09fb1841c47104d30c2211044c30884628c2170410b1844a21fc14f0838da6114cd98" +
        "434eb821e2308c261d18e7a329ef36e73a2d348ca1df4d06b82083861110822710442308a4410c104446112c61041841" +
        "040bc7820a1d66258418a331e8b1962c468b1be6437874d729aa1df3d986d2cae89b8130ba5bb9565b9bb940";
    private static const INTERLEAVED:String =
        "4949bc012000000024c3dd6f034efe4bb1853d77768dc90f0000000000000000080001bc0100100000000800000002bc" +
        "0400010000000000000080bc0400010000000400000081bc0400010000000400000082bc0b00010000002506c04283bc" +
        "0b00010000002506c042c0bc04000100000086000000c1bc0400010000009502000000000000574d50484f544f001145" +
        "c171000300036000c000000c000000c0000000008020080000010000000b004affff000001016f5ab16ede3680000001" +
        "02fc5f18bd195e95d9441459a40601c20a5461042918103a94c310ccfbb980004110520869082088004225078c4683f0" +
        "68c96252840218c177a8806000000103f0930314586044618a230c216235181110777ae124c98e8268c7b361818c4142" +
        "72320fc1a37143e8b4f1bbeb84961a34ee8c0671e125845123146711c61081884588411c5becf87b4b69a5eb02190713" +
        "87e289edde8c7e70d7c9fe796a30161ba247b97bc11746f77771f8d2d5d3c7a96cfdd1af84d408208210610218e20820" +
        "8208308d4410e184204101833e7e13583a8f9b83084692c704442088446123d20c04198f6cac1081fa4521f9263c26ac" +
        "4d190e9842934f2709ac10400441841c408611d0c20230808808820c20804117cb84068211a449f2987044031c620916" +
        "31917118b3ef82083cf4187fe57661c88211064190441611c70b9f89b2a337e44ffb74332da2106d4bf62c10c104fb88" +
        "10822c10458208984110882490820e208a0410f8307e10fcfc18c2323151107841001144410d6ffde8827d4de88e2089" +
        "acc3e308973c671135321bd20df4d7121dfe39afa209f537a2388226b30f8c225cf19c44d59104fa0810c22b18458208" +
        "8041248610810464208946114ff038f800c2322151c20800c8320f8c517b8f4d72877702476f96646b6dc5647c13f630" +
        "8388e209a6184422089861108c51842e082163089443f829e1071b4c2299b30869d7043c461184c3a31cf4653de6dce7" +
        "45a691943be9a0d7041070c2221044e2088461148821820888c2258c208308208178f04143acc4b08314663d1632c588" +
        "d1637cc86f0e9ae53543be7b30da595d137026174b772acb737728";
    private static const OPAQUE:String =
        "4949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001bc0100100000000800000002bc" +
        "0400010000000000000080bc0400010000000400000081bc0400010000000400000082bc0b00010000002506c04283bc" +
        "0b00010000002506c042c0bc04000100000086000000c1bc0400010000000502000000000000574d50484f544f001145" +
        "c071000300036000c000000c000000c0000000000100000009003dffff000001016f5ab16ed800000102fc5f18bd195e" +
        "95d9441459a40601c20a5461042918103a94c310ccfbb980004110520869082088004225078c4683f00000000103f093" +
        "0314586044618a230c216235181110777ae124c98e8268c7b361818c414272320fc1a37143e8b4f1bbeb84961a34ee8c" +
        "0671e125845123146711c61081884588411c5becf87b4b69a5eb0219071387e289edde8c7e70d7c9fe796a30161ba247" +
        "b97bc11746f77771f8d2d5d3c7a96cfdd1af84d408208210610218e208208208308d4410e184204101833e7e13583a8f" +
        "9b83084692c704442088446123d20c04198f6cac1081fa4521f9263c26ac4d190e9842934f2709ac10400441841c4086" +
        "11d0c20230808808820c20804117cb84068211a449f2987044031c62091631917118b3ef82083cf4187fe57661c88211" +
        "064190441611c70b9f89b2a337e44ffb74332da2106d4bf62c10c104fb8810822c10458208984110882490820e208a04" +
        "10f8307e10fcfc18c2323151107841001144410d6ffde8827d4de88e2089acc3e308973c671135321bd20df4d7121dfe" +
        "39afa209f537a2388226b30f8c225cf19c44d59104fa0810c22b184582088041248610810464208946114ff038f800c2" +
        "322151c20800c8320f8c517b8f4d72877702476f96646b6dc56460";
    private static const LARGER:String =
        "4949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001bc0100100000000800000002bc" +
        "0400010000000000000080bc0400010000000800000081bc0400010000000800000082bc0b00010000002506c04283bc" +
        "0b00010000002506c042c0bc04000100000086000000c1bc0400010000003002000000000000574d50484f544f001145" +
        "c071000700076000c000000c000000c00000000001000000090040ffff000001011a82869c2000000102fc2046246319" +
        "11e0b758a338957d4b8247c22720814610721919c1995282416fbb6c18308227a4107211d0804e290380830e80000001" +
        "035b7842c600420c08d19850c62d18c346f36e10619044198b60f0e83c7af003308a229e466363c3d39ae10418d4462e" +
        "9ecb6bc210260cd91db7de10411470c51e110671e85e2e27df70819511643bcc3811986623619a24a95bb8a62e0f41b0" +
        "7af61b8c6a245effcc723147c50c8247c709a2a0dbbf8c43f17824786892763b09a267392d771bd9744e36df049857fe" +
        "2e11088411c61011040868c10820a21c64211fddc23a10a330c1196348d122d37708408223104004084783063448cc7e" +
        "4db845241028800cb06512495c2361894c2008c82d267d78450206320c20e338c206238a19c438862df17dc22a1fa200" +
        "34c9277870848c51840040a0c1d17a2391737e1c410d1424471f351df0c308203450ca6c56d5ca208088c3388610e338" +
        "841c338be5b711c8f190d88f0653ef4618641a2a9b27eb0a320f68f41561335418c495171a3baad9f334eac101104523" +
        "208088214238808820621842082003863790e30820860e3045e208008e344583ef4411a790345aae9044e9809195f0c0" +
        "9db0bc5099586353a07a208d3c81cb6ae9044f3009195c51045020220850c00820620810c08c41831185a61308208308" +
        "19828f88193188335070c6ce40e8604578b8d1a77d00";
    private static const SMALLER:String =
        "4949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001bc0100100000000800000002bc" +
        "0400010000000000000080bc0400010000000200000081bc0400010000000200000082bc0b00010000002506c04283bc" +
        "0b00010000002506c042c0bc04000100000086000000c1bc040001000000f800000000000000574d50484f544f001145" +
        "c071000100016000c000000c000000c00000000001000000080029ffff00000101bf601c00000001023ef1bd67354518" +
        "d0601d180000000000000000104041986230840310000000010316708d9a69e11f0c208328c2440c7184344618470648" +
        "c216210770d1b846521844fd3084161841e984088c703846521844fd308417c237114438c23918310404608611510388" +
        "0086113cb8e1841e984088c70390610a1a2003084887114639840a31c461dfa56dddd138d1df714c23be7b30f46f7766" +
        "1b7f8e61f0db3a263e8dfdcccbd3ce50ef9666be8db9ddd7e377a2763f8d3c4ba36e7763e9ee25f1a5892d93b0db";

    public function PictureContainers() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("error " + e.errorID); });
        s3.requestContext3D();
    }

    private static function bytesOf(hex:String):ByteArray {
        var b:ByteArray = new ByteArray();
        for (var i:int = 0; i < hex.length; i += 2)
            b.writeByte(parseInt(hex.substr(i, 2), 16));
        return b;
    }
    private static function length24(b:ByteArray, n:int):void {
        b.writeByte(n >> 16);
        b.writeByte(n >> 8);
        b.writeByte(n);
    }
    // "VXF", the length of the rest, the format byte, log2 width and height,
    // the level count, then the level records.
    private static function container(format:int, log2Size:int, levels:int, records:ByteArray):ByteArray {
        var out:ByteArray = new ByteArray();
        out.writeUTFBytes("VXF");
        length24(out, 4 + records.length);
        out.writeByte(format);
        out.writeByte(log2Size);
        out.writeByte(log2Size);
        out.writeByte(levels);
        out.writeBytes(records);
        return out;
    }
    // One picture level: the JPEG XR file behind its length (the length
    // says the whole file, of which only keep bytes follow when cut).
    private static function picture(hex:String, keep:int = -1):ByteArray {
        var file:ByteArray = bytesOf(hex);
        var r:ByteArray = new ByteArray();
        length24(r, keep < 0 ? file.length : keep);
        r.writeBytes(file, 0, keep < 0 ? file.length : keep);
        return r;
    }
    // One raw DXT5 level of one block, and empty PVRTC and ETC1 parts.
    private static function dxt5():ByteArray {
        var r:ByteArray = new ByteArray();
        length24(r, 16);
        for each (var v:int in [0xFF, 0x00, 0x00, 0x90, 0x24, 0x00, 0x90, 0x24,
                                0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55])
            r.writeByte(v);
        length24(r, 0);
        length24(r, 0);
        return r;
    }
    private static function hex(v:uint):String {
        var s:String = v.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }

    // A fragment program: the nearest texel of the sampler's texture format
    // (0 plain, 2 DXT5), as its colour (swizzle rgba) or its alpha (aaaa),
    // times constant 0 (1, 1, 1, 0) plus constant 1 (0, 0, 0, 1).
    private function program(textureFormat:int, swizzle:int):Program3D {
        var f:ShaderBytes = new ShaderBytes(1);
        f.op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 0, 0, textureFormat]);
        // mul ft0, ft0.<swizzle>, fc0
        var b:ByteArray = f.bytes;
        b.writeUnsignedInt(ShaderBytes.MUL);
        b.writeShort(0); b.writeByte(15); b.writeByte(ShaderBytes.TEMPORARY);
        b.writeShort(0); b.writeByte(0); b.writeByte(swizzle); b.writeByte(ShaderBytes.TEMPORARY);
        b.writeByte(0); b.writeByte(0); b.writeByte(0);
        b.writeShort(0); b.writeByte(0); b.writeByte(0xE4); b.writeByte(ShaderBytes.CONSTANT);
        b.writeByte(0); b.writeByte(0); b.writeByte(0);
        f.op(1, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.CONSTANT, 1]); // add
        var p:Program3D = c.createProgram();
        p.upload(ShaderBytes.vertexProgram(), f.bytes);
        return p;
    }

    private static const TEXELS:Array = [[0, 0], [3, 0], [0, 1], [1, 2], [2, 3], [3, 3]];

    // The 4x4 texture over the whole 32x32 buffer: colour, then alpha, of each texel.
    private function read(t:Texture, textureFormat:int):String {
        var seen:Array = [];
        for each (var swizzle:int in [0xE4, 0xFF]) {
            c.setProgram(program(textureFormat, swizzle));
            c.setTextureAt(0, t);
            c.clear(0.5, 0.5, 0.5, 1);
            c.drawTriangles(quad);
            var out:BitmapData = new BitmapData(32, 32, true, 0);
            c.drawToBitmapData(out);
            c.setTextureAt(0, null);
            var these:Array = [];
            for each (var p:Array in TEXELS)
                these.push(hex(out.getPixel32(p[0] * 8 + 4, p[1] * 8 + 4)));
            seen.push(these.join(" "));
        }
        return "colour " + seen[0] + " alpha " + seen[1];
    }

    private function attempt(what:String, t:Texture, data:ByteArray):void {
        try {
            t.uploadCompressedTextureFromByteArray(data, 0);
            trace(what + ": uploaded");
        } catch (err:Error) {
            trace(what + ": " + err.errorID);
        }
    }

    private function upload(name:String, t:Texture, data:ByteArray, textureFormat:int, results:Object):void {
        t.addEventListener("textureReady", function (e:Event):void {
            results[name] = read(t, textureFormat);
            c.present();
        });
        t.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { results[name] = "error " + e.errorID; });
        t.uploadCompressedTextureFromByteArray(data, 0, true);
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(32, 32, 0, false);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        quad = c.createIndexBuffer(6);
        quad.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 0,  0, 0, 0, 1]));

        var pictures:Array = [["planar alpha", PLANAR], ["interleaved alpha", INTERLEAVED]];
        for each (var p:Array in pictures) {
            var t:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
            attempt(p[0], t, container(1, 2, 1, picture(p[1])));
            trace(p[0] + ": " + read(t, 0));
        }
        var small:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
        attempt("2x2 picture", small, container(0, 2, 1, picture(SMALLER)));
        trace("2x2 picture: " + read(small, 0));

        var blocks:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED_ALPHA, false);
        attempt("DXT5", blocks, container(5, 2, 1, dxt5()));
        trace("DXT5: " + read(blocks, 2));

        var bgra:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
        attempt("24bppBGR in format 1", bgra, container(1, 2, 1, picture(OPAQUE)));
        attempt("32bppBGRA in format 0", bgra, container(0, 2, 1, picture(PLANAR)));
        attempt("8x8 picture in a 4x4 level", bgra, container(0, 2, 1, picture(LARGER)));
        attempt("picture cut short", bgra, container(1, 2, 1, picture(PLANAR, 600)));
        var huge:Texture = c.createTexture(2048, 2048, Context3DTextureFormat.COMPRESSED, false);
        attempt("2048 x 2048 of one level", huge, container(3, 11, 1, new ByteArray()));
        var four:Texture = c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false);
        attempt("4x4 of four levels", four, container(3, 2, 4, new ByteArray()));
        attempt("DXT5 into compressed", c.createTexture(4, 4, Context3DTextureFormat.COMPRESSED, false),
                container(5, 2, 1, dxt5()));

        // The asynchronous results, told in this order once all have come
        // (the uploads end on threads of their own, in any order).
        var results:Object = {};
        var order:Array = ["DXT5, asynchronously", "planar alpha, asynchronously", "cut picture, asynchronously"];
        var later:Array = [[order[0], Context3DTextureFormat.COMPRESSED_ALPHA, container(5, 2, 1, dxt5()), 2],
                           [order[1], Context3DTextureFormat.BGRA, container(1, 2, 1, picture(PLANAR)), 0],
                           [order[2], Context3DTextureFormat.BGRA, container(1, 2, 1, picture(PLANAR, 600)), 0]];
        for each (var l:Array in later)
            upload(l[0], c.createTexture(4, 4, l[1], false), l[2], l[3], results);
        var told:Boolean = false;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            for each (var name:String in order)
                if (results[name] == undefined) return;
            if (told) return;
            told = true;
            for each (name in order) trace(name + ": " + results[name]);
        });
        c.present();
    }
}
}
