// qel: --frames 8
// Device text the GPU renderer draws a run at a time from textures kept
// between frames: lines of several formats and colours, a selection shown
// in inverted colours, a scrolled field whose last line is cut by the text
// area, a line far wider than one texture, italic and descending glyphs
// that reach back past their pen, a tab inside a run, non-ASCII text, a
// password field, a word repeated on every line, text that changes every
// frame and a field scrolled sideways a little more each frame. The GPU
// frame tests draw it in cpu and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuTextRuns extends Sprite {
  private var counter:TextField;
  private var slider:TextField;
  private var frames:int = 0;
  private var dot:Shape;

  public function GpuTextRuns() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf4f0e8);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    dot = new Shape();
    dot.graphics.beginFill(0x80c0ff);
    dot.graphics.drawCircle(0, 0, 6);
    dot.x = 500;
    dot.y = 240;
    addChild(dot);

    var mixed:TextField = field("plain bold red italic blue end", 4, 4, 16, 0x000000);
    mixed.setTextFormat(new TextFormat(null, null, null, true), 6, 10);
    mixed.setTextFormat(new TextFormat(null, null, 0xc02020), 11, 14);
    mixed.setTextFormat(new TextFormat(null, 20, null, null, true), 15, 21);
    mixed.setTextFormat(new TextFormat(null, null, 0x2040c0, null, null, true), 22, 26);
    addChild(mixed);

    var selected:TextField = field("a selection in the middle of a line", 4, 34, 14, 0x204020);
    selected.alwaysShowSelection = true;
    selected.setSelection(2, 11);
    addChild(selected);

    var scrolled:TextField = field("echo line one\necho line two\necho line three\necho line four\necho line five", 4, 62, 15, 0x402060);
    scrolled.multiline = true;
    scrolled.height = 50;
    scrolled.scrollV = 2;
    scrolled.border = true;
    addChild(scrolled);

    var wide:TextField = field("a single line that runs far wider than one texture holds, on and on to the end of the stage", 4, 124, 13, 0x105050);
    wide.width = 540;
    addChild(wide);

    var reaching:TextField = field("jjj ffff gjpqy", 4, 150, 22, 0x602000);
    reaching.setTextFormat(new TextFormat(null, null, null, null, true), 4, 8);
    addChild(reaching);

    var tabbed:TextField = field("col\tcol\tcol", 300, 150, 14, 0x000080);
    tabbed.width = 240;
    addChild(tabbed);

    addChild(field("\u00e9t\u00e9 \u00fcber \u0436\u0438\u0437\u043d\u044c", 4, 190, 18, 0x303030));

    var secret:TextField = field("hidden", 300, 190, 16, 0x800000);
    secret.displayAsPassword = true;
    secret.width = 200;
    addChild(secret);

    counter = field("frame 0", 4, 230, 20, 0x006000);
    addChild(counter);

    slider = field("scrolled sideways a little more each frame, past the field's edge", 4, 270, 14, 0x500050);
    slider.width = 220;
    addChild(slider);
    trace("fields: " + (numChildren - 2));
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function field(text:String, x:Number, y:Number, size:int, colour:uint):TextField {
    var t:TextField = new TextField();
    t.defaultTextFormat = new TextFormat("_sans", size, colour);
    t.text = text;
    t.width = 290;
    t.height = size * 2;
    t.x = x;
    t.y = y;
    return t;
  }

  private function onFrame(e:Event):void {
    frames++;
    counter.text = "frame " + frames + (frames % 2 ? " odd" : " even");
    slider.scrollH = frames * 7;
    dot.y = 240 + frames * 3;
    if (frames == 7) trace("scrollH " + (slider.scrollH > 0) + " " + counter.text);
  }
}
}
