// render-mode: direct
// qel: --frames 4
// with: ShaderBytes.as
// Container files of the packed and picture formats uploaded from script
// (the bytes below were written with jxrlib and the LZMA SDK's encoder):
// - format 2, 8x8: the DXT part's LZMA index section and JPEG XR 5:6:5
//   endpoint image; each 4x4 block shows its first colour in its upper
//   two rows and its second in the lower two (red/blue, green/red,
//   blue/green, yellow/black), synchronously and with "textureReady";
// - the same file with a damaged LZMA section: Error 3677;
// - format 0, a 4x4 JPEG XR picture into a "bgra" texture: texel (x, y)
//   is red 200, green 60y + 5, blue 40x + 10.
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

public class StoredContainers extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var quad:IndexBuffer3D;

    private static const PACKED:String =
        "565846000291020303010000145d0010000000006155a3aa63a3dfffff840200000002614949bc012000000024c3dd6f" +
        "034efe4bb1853d77768dc90a0000000000000000080001bc0100100000000800000002bc0400010000000000000080bc" +
        "0400010000000200000081bc0400010000000400000082bc0b00010000000000c04283bc0b00010000000000c042c0bc" +
        "04000100000086000000c1bc040001000000db01000000000000574d50484f544f001145c07a000100036000c000000c" +
        "000000c00000000001000000080034ffff00000101d09a513c00000102fb6962038de53cc7d169e4b5a504fcb6cbee12" +
        "29b87d1223babe8ba45f91169e533b58e6a95ce710000001033e54889808c51840861071801a30030850c5118671944f" +
        "09130430d9840ba609c3f0821822510428497903d1436ef31b37160861b308174c138704228c20e2c2e3c3c30808b931" +
        "33dde61a6f5734b3a4cdb52084f44103f10fe6ce9aeadc410b1811230420860c41021041080c620b7136d7b9987a6ba8" +
        "37b8e61b7dcee55b676eebc1180c2301846c20430810c2381846c309103088061150c2251104100ef00c1254d88225c9" +
        "8441c4c1071048810402510c208d867188208796ddf42a493c1254d88225c98441c4c126c6882311883144611c610a19" +
        "062192227d6a1649bc047a0ec8f891302a90467ff208aa2084bc28823b184345c610d18400410d1047620858822c1840" +
        "86422c30e120630884410c10481104120c242891846a2104ce08d608570830d3091c44c9c34f1441021c20818a104160" +
        "820a3e20808810cc33d7841a993a2d648f841869848e2264e1a7844a346128c410210410651840061001144103108314" +
        "899b841a9930b6c91f08708c34451c42a320e1c4e0000000000000000000000000000000000000";
    private static const DAMAGED:String =
        "565846000291020303010000145d0010000000ff9e55a3aa63a3dfffff840200000002614949bc012000000024c3dd6f" +
        "034efe4bb1853d77768dc90a0000000000000000080001bc0100100000000800000002bc0400010000000000000080bc" +
        "0400010000000200000081bc0400010000000400000082bc0b00010000000000c04283bc0b00010000000000c042c0bc" +
        "04000100000086000000c1bc040001000000db01000000000000574d50484f544f001145c07a000100036000c000000c" +
        "000000c00000000001000000080034ffff00000101d09a513c00000102fb6962038de53cc7d169e4b5a504fcb6cbee12" +
        "29b87d1223babe8ba45f91169e533b58e6a95ce710000001033e54889808c51840861071801a30030850c5118671944f" +
        "09130430d9840ba609c3f0821822510428497903d1436ef31b37160861b308174c138704228c20e2c2e3c3c30808b931" +
        "33dde61a6f5734b3a4cdb52084f44103f10fe6ce9aeadc410b1811230420860c41021041080c620b7136d7b9987a6ba8" +
        "37b8e61b7dcee55b676eebc1180c2301846c20430810c2381846c309103088061150c2251104100ef00c1254d88225c9" +
        "8441c4c1071048810402510c208d867188208796ddf42a493c1254d88225c98441c4c126c6882311883144611c610a19" +
        "062192227d6a1649bc047a0ec8f891302a90467ff208aa2084bc28823b184345c610d18400410d1047620858822c1840" +
        "86422c30e120630884410c10481104120c242891846a2104ce08d608570830d3091c44c9c34f1441021c20818a104160" +
        "820a3e20808810cc33d7841a993a2d648f841869848e2264e1a7844a346128c410210410651840061001144103108314" +
        "899b841a9930b6c91f08708c34451c42a320e1c4e0000000000000000000000000000000000000";
    private static const PICTURE:String =
        "565846000269000202010002624949bc012000000024c3dd6f034efe4bb1853d77768dc90c0000000000000000080001" +
        "bc0100100000000800000002bc0400010000000000000080bc0400010000000400000081bc0400010000000400000082" +
        "bc0b00010000000000c04283bc0b00010000000000c042c0bc04000100000086000000c1bc040001000000dc01000000" +
        "000000574d50484f544f001145c071000300036000c000000c000000c0000000000100000009003cffff000001014b28" +
        "f5a8a000000102fc43a339c8c814a6d8600658a50670e102224610122231c198538a6064c66e330063d3188260103814" +
        "74368fcad180000001035b3848e1841e0c08b0c7171843098c2002af6bf090e2f289f18fe35e0230818a836891f324e4" +
        "c28a1a2768e344f091169d36635f0912230918a3308a338c20e220848230afb3d0ba491ddc70e320fec3f14549dd1c21" +
        "1f1b243c93baa286cdff988e1088e171c2e3c28641c2d0757c28ee2e21d0ccb68506c92ffc5c2630411708418c20830f" +
        "8c2261040c41110c01040a3dce4e132831871f4610585e260d70434411b88a2848d33c50c8744c3041066a221b3cde3c" +
        "264c6d3261841b26be132621c441840860c40861180871821040880c60fc9170412d2269e5e0850c5197458621688a54" +
        "76aa4117bb046d8d467e46fd8c1174586719c4410a20800f08a313fb4a0c529b4586d1cba37b9923f8d28ba78112d977" +
        "235f18612846418400610018118c30870ce30631c87f16db882045b06c19c68d1e12c30945283e303f8700ec8287492b" +
        "b0944707c606e2e01d9050e9257c2505198410018408410018e308708a206606326d8206328c9098919850b091b280";

    public function StoredContainers() {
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

    private static function hex(v:uint):String {
        var s:String = v.toString(16);
        while (s.length < 8) s = "0" + s;
        return s;
    }

    private function program(textureFormat:int):Program3D {
        var p:Program3D = c.createProgram();
        p.upload(ShaderBytes.vertexProgram(), ShaderBytes.fragmentProgram(textureFormat));
        return p;
    }

    // The texture over the whole 64x64 buffer; the pixels at the texels.
    private function draw(t:Texture, textureFormat:int, texels:Array, size:int):String {
        c.setProgram(program(textureFormat));
        c.setTextureAt(0, t);
        c.clear(0.5, 0.5, 0.5, 1);
        c.drawTriangles(quad);
        var out:BitmapData = new BitmapData(64, 64, true, 0);
        c.drawToBitmapData(out);
        c.setTextureAt(0, null);
        var seen:Array = [];
        var step:int = 64 / size;
        for each (var p:Array in texels)
            seen.push(hex(out.getPixel32(int(p[0] * step + step / 2), int(p[1] * step + step / 2))));
        return seen.join(" ");
    }

    private static const BLOCK_TEXELS:Array = [[1, 0], [1, 3], [5, 0], [5, 3], [1, 4], [1, 7], [5, 4], [5, 7]];

    private function created(e:Event):void {
        c = s3.context3D;
        c.enableErrorChecking = true;
        c.configureBackBuffer(64, 64, 0, false);
        var vertices:VertexBuffer3D = c.createVertexBuffer(4, 4);
        vertices.uploadFromVector(Vector.<Number>([-1, 1, 0, 0,  1, 1, 1, 0,  -1, -1, 0, 1,  1, -1, 1, 1]), 0, 4);
        quad = c.createIndexBuffer(6);
        quad.uploadFromVector(Vector.<uint>([0, 1, 2, 1, 3, 2]), 0, 6);
        c.setVertexBufferAt(0, vertices, 0, Context3DVertexBufferFormat.FLOAT_2);
        c.setVertexBufferAt(1, vertices, 2, Context3DVertexBufferFormat.FLOAT_2);
        c.setProgramConstantsFromVector(Context3DProgramType.FRAGMENT, 0, Vector.<Number>([1, 1, 1, 1]));

        var packed:Texture = c.createTexture(8, 8, Context3DTextureFormat.COMPRESSED, false);
        packed.uploadCompressedTextureFromByteArray(bytesOf(PACKED), 0);
        trace("packed: " + draw(packed, 1, BLOCK_TEXELS, 8));

        var damaged:Texture = c.createTexture(8, 8, Context3DTextureFormat.COMPRESSED, false);
        try {
            damaged.uploadCompressedTextureFromByteArray(bytesOf(DAMAGED), 0);
            trace("damaged LZMA: uploaded");
        } catch (err:Error) {
            trace("damaged LZMA: " + err.errorID);
        }

        var picture:Texture = c.createTexture(4, 4, Context3DTextureFormat.BGRA, false);
        picture.uploadCompressedTextureFromByteArray(bytesOf(PICTURE), 0);
        trace("picture: " + draw(picture, 0, [[0, 0], [3, 0], [0, 3], [2, 1]], 4));

        var later:Texture = c.createTexture(8, 8, Context3DTextureFormat.COMPRESSED, false);
        later.addEventListener("textureReady", function (e:Event):void {
            trace("packed, asynchronously: " + draw(later, 1, BLOCK_TEXELS, 8));
            c.present();
        });
        later.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void { trace("later error " + e.errorID); });
        later.uploadCompressedTextureFromByteArray(bytesOf(PACKED), 0, true);
        c.present();
    }
}
}
