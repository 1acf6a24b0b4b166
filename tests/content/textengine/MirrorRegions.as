// qel: --frames 30 --input @DIR@/MirrorRegions.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.MouseEvent;
import tevix.text.engine.*;

// Elements and groups with an event mirror give each line regions over
// their atoms: the group's region first, then the element's with the same
// bounds; an element that goes on in the next line is chained to it by
// previousRegion and nextRegion. Mouse events over the line reach the
// mirrors of the regions under the pointer: a move into a region is heard
// as the move, then "mouseOut" by the region left and "mouseOver" by the
// one entered; a click over text without a mirror reaches no mirror.
public class MirrorRegions extends Sprite {
    private var names:Array = [];
    private var mirrors:Array = [];
    private var line:TextLine;

    private function mirror(name:String):EventDispatcher {
        var d:EventDispatcher = new EventDispatcher();
        names.push(name);
        mirrors.push(d);
        for each (var type:String in ["mouseMove", "mouseOver", "mouseOut", "click"])
            d.addEventListener(type, function(e:MouseEvent):void {
                trace("  " + name + " hears " + e.type + " target " + (e.target is TextLine) +
                      (e.type == "mouseOver" || e.type == "mouseOut" ? " related " + (e.relatedObject == line) : ""));
            });
        return d;
    }
    private function nameOf(d:EventDispatcher):String { return names[mirrors.indexOf(d)]; }
    private function describe(l:TextLine):void {
        var list:Vector.<TextLineMirrorRegion> = l.mirrorRegions;
        trace("regions " + (list == null ? "none" : list.length));
        if (list == null) return;
        for each (var r:TextLineMirrorRegion in list)
            trace("  " + nameOf(r.mirror) + " '" + r.element.rawText + "' " + Math.round(r.bounds.x) + " " +
                  Math.round(r.bounds.width) + " " + (r.bounds.y < 0) + " previous " +
                  (r.previousRegion == null ? "none" : nameOf(r.previousRegion.mirror) + (r.previousRegion.textLine == l ? " here" : " before")) +
                  " next " + (r.nextRegion == null ? "none" : nameOf(r.nextRegion.mirror)));
    }

    public function MirrorRegions() {
        var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 40);
        var a:TextElement = new TextElement("alpha ", f, mirror("alpha"));
        var b:TextElement = new TextElement("beta ", f, mirror("beta"));
        var plain:TextElement = new TextElement("gamma", f);
        var v:Vector.<ContentElement> = new Vector.<ContentElement>();
        v.push(a, b);
        var group:GroupElement = new GroupElement(v, f, mirror("group"));
        var all:Vector.<ContentElement> = new Vector.<ContentElement>();
        all.push(group, plain);
        var block:TextBlock = new TextBlock(new GroupElement(all, f));
        line = block.createTextLine(null, 1000);
        line.x = 20;
        line.y = 100;
        addChild(line);
        describe(line);
        trace("getMirrorRegion " + (line.getMirrorRegion(b.eventMirror) == line.mirrorRegions[3]) + " " +
              (line.getMirrorRegion(new EventDispatcher()) == null));
        try {
            new TextLineMirrorRegion();
        } catch (e:Error) {
            trace("made by script: " + e.errorID);
        }

        // An element broken over two lines.
        var long:TextElement = new TextElement("one two three four", f, mirror("long"));
        var split:TextBlock = new TextBlock(long);
        var first:TextLine = split.createTextLine(null, 200);
        var second:TextLine = split.createTextLine(first, 200);
        describe(first);
        describe(second);
        trace("chained " + (second.mirrorRegions[0].previousRegion == first.mirrorRegions[0]) + " " +
              (first.mirrorRegions[0].nextRegion == second.mirrorRegions[0]));
        var kept:TextLineMirrorRegion = first.mirrorRegions[0];
        split.releaseLines(first, second);
        try {
            trace(kept.element);
        } catch (e:Error) {
            trace("element of an invalid line: " + e.errorID);
        }
        var plainBlock:TextBlock = new TextBlock(new TextElement("none", f));
        trace("no mirrors: " + plainBlock.createTextLine(null, 500).mirrorRegions);

        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function(e:Event):void {
            if (++frames == 2) {
                // Where the input goes: inside "alpha", inside "beta", inside
                // "gamma" (stage x), halfway down the line.
                var r:Vector.<TextLineMirrorRegion> = line.mirrorRegions;
                trace("input at " + Math.round(20 + r[1].bounds.x + 10) + " " + Math.round(20 + r[3].bounds.x + 10) +
                      " " + Math.round(20 + r[3].bounds.right + 30) + " " + (100 - 10));
            }
        });
        stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void { trace("move " + e.stageX); });
        stage.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace("click " + e.stageX); });
    }
}
}
