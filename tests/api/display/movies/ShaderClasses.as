package {
import tevix.display.BitmapData;
import tevix.display.Shader;
import tevix.display.ShaderData;
import tevix.display.ShaderInput;
import tevix.display.ShaderJob;
import tevix.display.ShaderParameter;
import tevix.display.ShaderParameterType;
import tevix.display.ShaderPrecision;
import tevix.display.Sprite;
import tevix.events.ShaderEvent;
import tevix.utils.ByteArray;

// The shader classes from script: the byte code's metadata, parameters and
// inputs as properties, ShaderJob's errors in their order, synchronous runs
// into each kind of target, and the asynchronous run with its event.
public class ShaderClasses extends Sprite {
    // A kernel multiplying its input by the parameter "tint" (default 1,
    // 0.5, 0.25, 1), with an int parameter "steps" and kernel metadata.
    private static const TINT:String =
        "a501000000a4040054696e74a00c76656e646f720051454c00a00876657273696f6e000002a1010200000c5f4f7574436f6f7264" +
        "00a1020403000f64737400a3000473726300a1010401000f74696e7400a20464656661756c7456616c7565003f8000003f0000003e" +
        "8000003f800000a2046d696e56616c75650000000000000000000000000000000000a10108018008737465707300a20864656661756c" +
        "7456616c7565000003300300f100001000030300f301001b00";

    private var waiting:ShaderJob;
    private var cancelled:ShaderJob;
    private var asyncTarget:BitmapData;
    private var cancelTarget:BitmapData;

    public function ShaderClasses() {
        classes();
        var shader:Shader = new Shader(bytes(TINT));
        data(shader);
        errors(shader);
        synchronous(shader);
        asynchronous(shader);
    }

    private static function bytes(hex:String):ByteArray {
        var b:ByteArray = new ByteArray();
        for (var i:int = 0; i + 1 < hex.length; i += 2) b.writeByte(parseInt(hex.substr(i, 2), 16));
        return b;
    }

    private function hex(v:uint):String { return v.toString(16); }

    private function fails(what:String, f:Function):void {
        try {
            f();
            trace(what + ": no error");
        } catch (e:Error) {
            trace(what + ": " + e.name + " " + e.errorID);
        }
    }

    private function floats(b:ByteArray):String {
        var s:Array = [];
        b.position = 0;
        while (b.bytesAvailable >= 4) s.push(b.readFloat().toFixed(3));
        return s.join(",");
    }

    private function classes():void {
        trace("-- classes");
        trace(ShaderPrecision.FULL + " " + ShaderPrecision.FAST + " " + ShaderParameterType.MATRIX3X3 + " " +
              ShaderParameterType.BOOL4 + " " + ShaderEvent.COMPLETE);
        var s:Shader = new Shader();
        trace(s.precisionHint + " " + s.data);
        fails("precision FAST", function():void { s.precisionHint = "FAST"; });
        s.precisionHint = "fast";
        trace(s.precisionHint);
        fails("data of null", function():void { new ShaderData(null); });
        fails("byteCode null", function():void { s.byteCode = null; });
        var unreadable:Shader = new Shader(bytes("0102"));
        trace("unreadable " + (unreadable.data != null) + " " + unreadable.data.name);
        var input:ShaderInput = new ShaderInput();
        fails("input string", function():void { input.input = "x"; });
        input.input = new Vector.<Number>();
        trace("input vector " + (input.input is Vector.<Number>));
    }

    private function data(shader:Shader):void {
        trace("-- data");
        var d:ShaderData = shader.data;
        trace(d.name + " " + d.vendor + " " + d.version);
        var tint:ShaderParameter = d.tint;
        trace(tint.type + " " + tint.index + " " + tint.value + " min " + tint.minValue + " default " +
              tint.defaultValue);
        trace(d.steps.type + " " + d.steps.index + " " + d.steps.value + " " + d.steps.defaultValue);
        var src:ShaderInput = d.src;
        trace("src " + src.index + " " + src.channels + " " + src.input + " " + src.width);
        trace("hidden " + d.dst + " " + d._OutCoord);
    }

    private function errors(shader:Shader):void {
        trace("-- errors");
        fails("no shader", function():void { new ShaderJob().start(); });
        fails("no data", function():void { new ShaderJob(new Shader(), new BitmapData(1, 1)).start(); });
        fails("no target", function():void { new ShaderJob(shader).start(); });
        fails("string target", function():void { new ShaderJob(shader, "x").start(); });
        fails("width 0", function():void { new ShaderJob(shader, new ByteArray(), 0, 4).start(); });
        fails("width 9000", function():void {
            shader.data.src.input = new BitmapData(1, 1);
            new ShaderJob(shader, new ByteArray(), 9000, 4).start();
        });
        shader.data.src.input = null;
        fails("input missing", function():void { new ShaderJob(shader, new BitmapData(2, 2)).start(true); });
        var short:ByteArray = new ByteArray();
        short.length = 20;
        shader.data.src.input = short;
        shader.data.src.width = 2;
        shader.data.src.height = 1;
        fails("input short", function():void { new ShaderJob(shader, new BitmapData(2, 2)).start(true); });
        shader.data.src.width = 0;
        fails("input size", function():void { new ShaderJob(shader, new BitmapData(2, 2)).start(true); });
        shader.data.src.input = new BitmapData(1, 1);
        var job:ShaderJob = new ShaderJob(shader, new BitmapData(1, 1));
        job.start(true);
        fails("second start", function():void { job.start(true); });
        fails("unreadable", function():void { new ShaderJob(new Shader(bytes("0102")), new BitmapData(1, 1)).start(); });
    }

    private function synchronous(shader:Shader):void {
        trace("-- synchronous");
        var src:BitmapData = new BitmapData(3, 2, true, 0xFFFF8040);
        src.setPixel32(2, 1, 0x80FFFFFF);
        shader.data.src.input = src;
        var out:BitmapData = new BitmapData(3, 2, true, 0);
        var job:ShaderJob = new ShaderJob(shader, out);
        job.start(true);
        trace("bitmap " + hex(out.getPixel32(0, 0)) + " " + hex(out.getPixel32(2, 1)) + " progress " + job.progress);

        // Tall enough for bands on several workers.
        var tall:BitmapData = new BitmapData(5, 64, true, 0);
        shader.data.src.input = new BitmapData(5, 64, true, 0xFFFF8040);
        new ShaderJob(shader, tall).start(true);
        trace("tall " + hex(tall.getPixel32(0, 0)) + " " + hex(tall.getPixel32(4, 33)) + " " + hex(tall.getPixel32(2, 63)));
        shader.data.src.input = src;

        var ba:ByteArray = new ByteArray();
        new ShaderJob(shader, ba, 2, 1).start(true);
        trace("bytes " + ba.length + " " + ba.position + " " + floats(ba));
        var v:Vector.<Number> = new Vector.<Number>();
        new ShaderJob(shader, v, 1, 1).start(true);
        trace("vector " + v.length + " " + v[0] + " " + v[3]);

        // Float input data and a changed parameter value.
        var f:ByteArray = new ByteArray();
        f.endian = "littleEndian";
        f.writeFloat(0.5); f.writeFloat(0.5); f.writeFloat(0.5); f.writeFloat(1);
        shader.data.src.input = f;
        shader.data.src.width = 1;
        shader.data.src.height = 1;
        shader.data.tint.value = [0, 2, 1, 1];
        var le:ByteArray = new ByteArray();
        le.endian = "littleEndian";
        new ShaderJob(shader, le, 2, 1).start(true);
        trace("float input " + floats(le));
        shader.data.tint.value = [1, 0.5, 0.25, 1];
        shader.data.src.input = src;
    }

    private function asynchronous(shader:Shader):void {
        trace("-- asynchronous");
        cancelTarget = new BitmapData(2, 2, true, 0x11223344);
        cancelled = new ShaderJob(shader, cancelTarget);
        cancelled.addEventListener(ShaderEvent.COMPLETE, function(e:ShaderEvent):void { trace("cancelled job's event"); });
        cancelled.start();
        cancelled.cancel();
        asyncTarget = new BitmapData(3, 2, true, 0);
        waiting = new ShaderJob(shader, asyncTarget);
        waiting.addEventListener(ShaderEvent.COMPLETE, completed);
        waiting.start();
        trace("started " + hex(asyncTarget.getPixel32(0, 0)) + " " + waiting.progress + " cancelled target " +
              hex(cancelTarget.getPixel32(0, 0)));
        // A change after start does not reach the running job.
        shader.data.tint.value = [0, 0, 0, 1];
    }

    private function completed(e:ShaderEvent):void {
        trace("complete " + e.type + " " + e.bubbles + " " + (e.bitmapData == asyncTarget) + " " + e.byteArray + " " +
              e.vector + " " + (e.target == waiting));
        trace("target " + hex(asyncTarget.getPixel32(0, 0)) + " progress " + waiting.progress);
        trace("cancelled " + hex(cancelTarget.getPixel32(0, 0)) + " progress " + cancelled.progress);
    }
}
}
