// qel: --frames 3
package {
import tevix.display.*;
import tevix.events.ShaderEvent;
import tevix.utils.ByteArray;
// A ShaderJob's size: a BitmapData target gives the job its own size at
// start, whatever was set; ByteArray and Vector targets need 1 to 8191 on
// each side (2004 for 0 and below, Error 1000 from 8192); a refused start
// leaves the job startable, a finished one refuses (2172).
public class ShaderJobSizes extends Sprite {
  // A kernel multiplying its input "src" by the parameter "tint".
  private static const TINT:String =
    "a501000000a4040054696e74a00c76656e646f720051454c00a00876657273696f6e000002a1010200000c5f4f7574436f6f7264" +
    "00a1020403000f64737400a3000473726300a1010401000f74696e7400a20464656661756c7456616c7565003f8000003f0000003e" +
    "8000003f800000a2046d696e56616c75650000000000000000000000000000000000a10108018008737465707300a20864656661756c" +
    "7456616c7565000003300300f100001000030300f301001b00";
  private function t(label:String, f:Function):void {
    try { trace(label + ": " + f()); } catch (e:Error) { trace(label + ": " + e.name + " " + e.errorID); }
  }
  private var kept:ShaderJob;
  public function ShaderJobSizes() {
    var code:ByteArray = new ByteArray();
    for (var i:int = 0; i + 1 < TINT.length; i += 2) code.writeByte(parseInt(TINT.substr(i, 2), 16));
    var shader:Shader = new Shader(code);
    shader.data.src.input = new BitmapData(1, 1);
    t("bitmap target", function():* {
      var j:ShaderJob = new ShaderJob(shader, new BitmapData(3, 2), 100, 100);
      var before:String = j.width + "x" + j.height;
      j.start(true);
      return before + " then " + j.width + "x" + j.height + " progress " + j.progress;
    });
    for each (var size:Array in [[8191, 1], [1, 8191], [8192, 1], [1, 8192], [0, 4], [4, -1]])
      t("ByteArray " + size[0] + "x" + size[1], function():* {
        var out:ByteArray = new ByteArray();
        new ShaderJob(shader, out, size[0], size[1]).start(true);
        return out.length;
      });
    t("Vector 2x1", function():* { var v:Vector.<Number> = new Vector.<Number>(); new ShaderJob(shader, v, 2, 1).start(true); return v.length; });
    t("refused, then started", function():* {
      var j:ShaderJob = new ShaderJob(shader, new ByteArray(), 8192, 1);
      try { j.start(true); } catch (e:Error) { trace("  first start: " + e.errorID); }
      j.width = 2;
      j.start(true);
      return j.progress;
    });
    kept = new ShaderJob(shader, new BitmapData(2, 2), 7, 7);
    kept.addEventListener(ShaderEvent.COMPLETE, function(e:ShaderEvent):void {
      trace("complete: " + kept.width + "x" + kept.height + " " + kept.progress);
      t("start again", function():* { kept.start(); return "started"; });
    });
    kept.start();
    trace("started: " + kept.width + "x" + kept.height + " " + kept.progress);
  }
}
}
