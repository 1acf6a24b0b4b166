// The movie LoaderUnload loads again and again: a class of its own domain
// with a static, and a document that keeps a listener on itself.
package {
import tevix.display.Sprite;
import tevix.events.Event;

public class LoaderUnloadChild extends Sprite {
    public static var made:int = 0;
    private var frames:int = 0;

    public function LoaderUnloadChild() {
        made++;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void { frames++; });
    }
}
}
