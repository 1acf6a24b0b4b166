// qel: --frames 120 --input @DIR@/DragScrolling.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;
import tevix.text.TextField;
import tevix.text.TextFormat;

// A drag selection whose pointer is held below the field scrolls it a line
// at a time, at most every 100 ms (here once a frame of 125 ms), until the
// last line is in view; the pointer held inside the field scrolls nothing;
// above the field it scrolls back up; after the release nothing scrolls,
// and the selection runs from the press to the top line in view.
public class DragScrolling extends Sprite {
    private var t:TextField;
    private var seen:Array = [];
    public function DragScrolling() {
        t = new TextField();
        t.width = 100; t.height = 40; t.multiline = true;
        t.defaultTextFormat = new TextFormat("_sans", 12);
        var lines:Array = [];
        for (var i:int = 0; i < 12; i++) lines.push("line " + i);
        t.text = lines.join("\r");
        addChild(t);
        trace("maxScrollV " + t.maxScrollV);
        // The scroll positions heard since the pointer last moved.
        t.addEventListener(Event.SCROLL, function (e:Event):void { seen.push(t.scrollV); });
        stage.addEventListener(MouseEvent.MOUSE_DOWN, function (e:MouseEvent):void { note("down"); });
        stage.addEventListener(MouseEvent.MOUSE_UP, function (e:MouseEvent):void { note("up"); });
        stage.addEventListener(MouseEvent.MOUSE_MOVE, function (e:MouseEvent):void { note("to y " + e.stageY); });
    }
    private function note(what:String):void {
        trace("before " + what + ": scrolled to [" + seen.join(" ") + "]");
        seen = [];
        if (what == "to y 10")
            trace("selection " + t.selectionBeginIndex + ".." + t.selectionEndIndex + " (line 7 from " + t.getLineOffset(7) + ")");
    }
}
}
