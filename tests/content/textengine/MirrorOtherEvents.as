package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.text.engine.*;

// An event that is not a mouse event, dispatched on a line (or bubbling to
// it), reaches the mirror of every region of the line, in region order
// (a group's region before its element's), as the same event object with
// its own target and phase; a listener that stops immediate propagation
// ends the forwarding; an invalid line forwards nothing. The line answers
// that it listens for what its mirrors listen for, and always for
// mouseMove and rollOut.
public class MirrorOtherEvents extends Sprite {
    private static const F:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
    private var stopInGroup:Boolean = false;

    private function listen(d:EventDispatcher, name:String, line:Function):void {
        d.addEventListener("custom", function(e:Event):void {
            trace("  " + name + " hears it: target " + (e.target == line() ? "the line" : "a child") + ", phase " +
                  e.eventPhase + ", current target the line " + (e.currentTarget == line()));
            if (name == "group" && stopInGroup) e.stopImmediatePropagation();
        });
    }

    public function MirrorOtherEvents() {
        var first:EventDispatcher = new EventDispatcher(), second:EventDispatcher = new EventDispatcher();
        var group:EventDispatcher = new EventDispatcher();
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        v.push(new TextElement("ab", F, first));
        v.push(new TextElement("cd", F, second));
        var l:TextLine = new TextBlock(new GroupElement(v, F, group)).createTextLine(null, 400);
        var line:Function = function():TextLine { return l; };
        listen(first, "first", line);
        listen(second, "second", line);
        listen(group, "group", line);
        l.addEventListener("custom", function(e:Event):void { trace("  the line hears it"); });
        addChild(l);

        trace("regions " + l.mirrorRegions.length);
        trace("dispatched on the line:");
        l.dispatchEvent(new Event("custom"));
        stopInGroup = true;
        trace("the group stops immediate propagation:");
        l.dispatchEvent(new Event("custom"));
        stopInGroup = false;
        trace("bubbling from a child of the line:");
        var child:Sprite = new Sprite();
        l.addChild(child);
        child.dispatchEvent(new Event("custom", true));

        var alone:TextLine = new TextBlock(new TextElement("x", F, first)).createTextLine(null, 400);
        trace("listens for custom " + alone.hasEventListener("custom") + ", mouseMove " + alone.hasEventListener("mouseMove") +
              ", rollOut " + alone.hasEventListener("rollOut") + ", click " + alone.hasEventListener("click"));
        alone.validity = "invalid";
        trace("an invalid line:");
        alone.dispatchEvent(new Event("custom"));
        trace("done");
    }
}
}
