// A blend shader: the tint shader (its one input times a colour, by
// default (1, 0.5, 0.25, 1)) set as a square's blendShader takes the pixels
// below the square as that input, so the square shows the background
// tinted; blend mode "shader" reads back.
package {
import tevix.display.Shader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class BlendShaderPixels extends Sprite {
    private static const TINT:String =
        "a501000000a4040054696e74a00c76656e646f720051454c00a00876657273696f6e000002a1010200000c5f4f7574436f6f7264" +
        "00a1020403000f64737400a3000473726300a1010401000f74696e7400a20464656661756c7456616c7565003f8000003f0000003e" +
        "8000003f800000a2046d696e56616c75650000000000000000000000000000000000a10108018008737465707300a20864656661756c" +
        "7456616c7565000003300300f100001000030300f301001b00";

    private static function bytes(hex:String):ByteArray {
        var b:ByteArray = new ByteArray();
        for (var i:int = 0; i + 1 < hex.length; i += 2) b.writeByte(parseInt(hex.substr(i, 2), 16));
        return b;
    }

    public function BlendShaderPixels() {
        graphics.beginFill(0x80ff40, 1);
        graphics.drawRect(0, 0, 40, 40);
        graphics.endFill();
        var top:Sprite = new Sprite();
        top.graphics.beginFill(0x0000ff, 1);
        top.graphics.drawRect(10, 10, 20, 20);
        top.graphics.endFill();
        addChild(top);
        trace("before " + top.blendMode);
        try {
            top.blendShader = new Shader();
        } catch (e:Error) {
            trace("no byte code " + e.errorID + " still " + top.blendMode);
        }
        top.blendShader = new Shader(bytes(TINT));
        trace("after " + top.blendMode);
        addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
            stage.scaleMode = "noScale";
            stage.align = "TL";
        });
    }
}
}
