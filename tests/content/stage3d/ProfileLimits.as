// render-mode: direct
// qel: --frames 4
// with: ShaderBytes.as
// A baselineConstrained context measures its programs against the native
// shader limits of its device class: a fragment program of 97 instruction
// slots throws 3715, one of 65 arithmetic slots 3716, three texture reads
// each from the last (a dependent-read count of 4) 3721; 64 arithmetic
// slots and two chained reads upload, and the textured pair draws.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Program3D;
import tevix.events.Event;
import tevix.utils.ByteArray;

public class ProfileLimits extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var n:int = 0;

    public function ProfileLimits() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D("auto", "baselineConstrained");
    }

    private static function movs(count:int):ByteArray {
        var p:ShaderBytes = new ShaderBytes(1);
        for (var i:int = 0; i < count; i++) p.op(ShaderBytes.MOV, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0]);
        return p.op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0]).bytes;
    }

    private static function reads(count:int):ByteArray {
        var p:ShaderBytes = new ShaderBytes(1);
        p.op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.VARYING, 0], [ShaderBytes.SAMPLER, 0, 0]);
        for (var i:int = 1; i < count; i++)
            p.op(ShaderBytes.TEX, ShaderBytes.TEMPORARY, 0, [ShaderBytes.TEMPORARY, 0], [ShaderBytes.SAMPLER, 0, 0]);
        return p.op(ShaderBytes.MOV, ShaderBytes.OUTPUT, 0, [ShaderBytes.TEMPORARY, 0]).bytes;
    }

    private function attempt(what:String, fragment:ByteArray):void {
        var program:Program3D = c.createProgram();
        try {
            program.upload(ShaderBytes.vertexProgram(), fragment);
            trace(what + ": ok");
        } catch (e:Error) {
            trace(what + ": " + e.errorID);
        }
        program.dispose();
    }

    private function created(e:Event):void {
        if (n++) return;
        c = s3.context3D;
        c.configureBackBuffer(32, 32, 0, false);
        trace(c.driverInfo);
        attempt("97 slots", movs(96));
        attempt("65 arithmetic slots", movs(64));
        attempt("64 arithmetic slots", movs(63));
        attempt("two chained reads", reads(2));
        attempt("three chained reads", reads(3));
        attempt("the textured pair", ShaderBytes.fragmentProgram());
    }
}
}
