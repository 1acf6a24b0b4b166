package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.UncaughtErrorEvent;

// Error events that nobody hears are reported; the uncaught-error listener
// is offered them first. Other unheard events vanish.
public class Unheard extends Sprite {
    public function Unheard() {
        var child:Sprite = new Sprite();
        addChild(child);
        trace(child.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "no file")));
        child.dispatchEvent(new Event("quiet"));
        addEventListener(IOErrorEvent.IO_ERROR, function(e:Event):void { trace("parent hears " + e.eventPhase); }, true);
        child.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, true, false, "heard"));
        loaderInfo.uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {
            trace("offered " + ErrorEvent(e.error).text);
            if (ErrorEvent(e.error).text == "prevent") e.preventDefault();
        });
        new Sprite().dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "let through", 7));
        new Sprite().dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "prevent"));
    }
}
}
