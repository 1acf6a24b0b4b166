// qel: --frames 30 --input @DIR@/MirrorButtonState.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.MouseEvent;
import tevix.geom.Rectangle;
import tevix.text.engine.*;

// The "mouseOver" and "mouseOut" a line makes for its mirrors as the pointer
// enters and leaves their regions carry the player's mouse button, not the
// button of the event that moved the pointer: a move script dispatches
// saying the button is down while it is up gives them buttonDown false, and
// one saying it is up while a real press holds it gives them true. The
// mirrors hear the forwarded move itself as script made it.
public class MirrorButtonState extends Sprite {
    private var line:TextLine;

    private function mirror(name:String):EventDispatcher {
        var d:EventDispatcher = new EventDispatcher();
        for each (var type:String in ["mouseMove", "mouseOver", "mouseOut"])
            d.addEventListener(type, function(e:MouseEvent):void {
                trace("  " + name + " hears " + e.type + " buttonDown " + e.buttonDown);
            });
        return d;
    }

    // A move dispatched on the line into region i, with the button it names.
    private function moveInto(i:int, buttonDown:Boolean):void {
        var b:Rectangle = line.mirrorRegions[i].bounds;
        trace("move into " + i + " saying buttonDown " + buttonDown);
        line.dispatchEvent(new MouseEvent("mouseMove", true, false, b.x + 5, b.y + b.height / 2, null,
                                          false, false, false, buttonDown, 0));
    }

    public function MirrorButtonState() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 40);
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        v.push(new TextElement("alpha ", f, mirror("alpha")), new TextElement("beta", f, mirror("beta")));
        line = new TextBlock(new GroupElement(v, f)).createTextLine(null, 1000);
        line.x = 20;
        line.y = 300;
        addChild(line);
        trace("regions " + line.mirrorRegions.length);

        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            if (++frames != 2) return;
            trace("button up:");
            moveInto(0, true);
            moveInto(1, true);
        });
        stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            trace("button down (" + e.buttonDown + "):");
            moveInto(0, false);
        });
        stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {
            trace("button up again (" + e.buttonDown + "):");
            moveInto(1, true);
        });
    }
}
}
