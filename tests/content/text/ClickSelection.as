// qel: --frames 110 --input @DIR@/ClickSelection.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;
// Presses on an input field and what they select, traced when the
// selection changes: a click places the caret, a double click takes the
// word (not the hyphen after it), a triple click the paragraph up to its
// line end, a drag the characters it passes, and a drag after a double or
// triple click whole words or paragraphs.
public class ClickSelection extends Sprite {
  public function ClickSelection() {
    var t:TextField = new TextField(); t.type = "input"; t.multiline = true; t.width = 300; t.height = 100;
    t.text = "one two-three four\nfive six";
    addChild(t);
    var frames:int = 0; var last:String = "";
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      var s:String = t.selectionBeginIndex + "," + t.selectionEndIndex;
      if (s != last) trace("frame " + frames + " sel " + s + " [" + escape(t.text.substring(t.selectionBeginIndex, t.selectionEndIndex)) + "]");
      last = s; frames++;
    });
  }
}
}
