// The movie LoaderParent loads: its document class counts its instances,
// so that each load shows its own domain's copy of the class.
package {
import tevix.display.Sprite;

public class LoaderChild extends Sprite {
    public static var made:int = 0;

    public function LoaderChild() {
        made++;
        trace("child: constructed, made " + made);
    }

    public function greet():String { return "hello from the child"; }
}
}
