// render-mode: direct
// qel: --frames 8
// A context's resources that script lets go of: telemetry.py runs it with a
// profiler attached and Stage3D's detailed metrics started, and finds the
// collector's dispose records. Twenty vertex buffers are made and dropped,
// one is disposed by script, one is kept, one stays bound to a stream
// (script holds neither of the last two's objects after the set-up but
// the kept one); each frame asks for a collection and presents.
package {
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.display3D.Context3DVertexBufferFormat;
import tevix.display3D.VertexBuffer3D;
import tevix.events.Event;
import tevix.system.System;

public class CollectedResources extends Sprite {
    private var s3:Stage3D;
    private var c:Context3D;
    private var kept:VertexBuffer3D;
    private var frames:int = 0;

    public function CollectedResources() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
    }

    private function created(e:Event):void {
        c = s3.context3D;
        c.configureBackBuffer(32, 32, 0, false);
        kept = c.createVertexBuffer(3, 2);
        c.createVertexBuffer(3, 2).dispose();
        c.setVertexBufferAt(0, c.createVertexBuffer(3, 2), 0, Context3DVertexBufferFormat.FLOAT_2);
        dropSome();
        trace("created");
        addEventListener(Event.ENTER_FRAME, frame);
    }

    private function dropSome():void {
        for (var i:int = 0; i < 20; i++) c.createVertexBuffer(3, 2);
    }

    private function frame(e:Event):void {
        frames++;
        var garbage:Array = [];
        for (var i:int = 0; i < 2000; i++) garbage.push(new Array(8));
        System.gc();
        c.clear(0, 0, 0, 1);
        c.present();
        if (frames == 5) {
            trace("frames drawn " + (kept != null));
            removeEventListener(Event.ENTER_FRAME, frame);
        }
    }
}
}
