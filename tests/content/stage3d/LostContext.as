// render-mode: direct
// qel: --frames 10 --input @DIR@/LostContext.input
// A context whose GPU context is lost (the input's "gpu lose", after the
// second frame): its clear fails without error checking, the driver text
// says so, and the present disposes it; the Stage3D asks for a new one,
// which comes with a second "context3DCreate" and draws again.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage3D;
import tevix.display3D.Context3D;
import tevix.events.Event;

public class LostContext extends Sprite {
    private var s3:Stage3D;
    private var context:Context3D;
    private var made:int = 0;
    private var frames:int = 0;
    public function LostContext() {
        s3 = stage.stage3Ds[0];
        s3.addEventListener("context3DCreate", created);
        s3.requestContext3D();
        addEventListener(Event.ENTER_FRAME, frame);
    }
    private function created(e:Event):void {
        made++;
        context = s3.context3D;
        context.configureBackBuffer(32, 32, 0, false);
        trace("created " + made + " " + context.driverInfo);
    }
    private function frame(e:Event):void {
        if (context == null || made > 2) return;
        var c:Context3D = context;
        c.clear(0, 0, 1, 1);
        var out:BitmapData = new BitmapData(32, 32, true, 0xff345678);
        c.drawToBitmapData(out);
        var info:String = c.driverInfo;
        c.present();
        trace("frame " + made + ": " + info + ", read back " + out.getPixel32(3, 3).toString(16) + ", after the present " +
              c.driverInfo + (s3.context3D == c ? "" : ", dropped"));
        if (s3.context3D != c) context = null;
        if (made == 2) made++;
    }
}
}
