// qel: --frames 5
// Ninety device-text fields stacked so that each overlaps its neighbours,
// in six colours: their runs' textures fill several glyph-atlas pages, so
// quads of different pages cover the same pixels and must be drawn in the
// order the fields are. Each frame one field's text changes (new textures
// over old ones) and one field moves. The GPU frame tests draw it in cpu
// and gpu mode and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuTextOverlap extends Sprite {
  private var fields:Array = [];
  private var frames:int = 0;
  private static const WORDS:Array = ["amber", "birch", "cedar", "delta", "ember", "fjord", "grove", "haven", "inlet",
    "juniper", "kestrel", "lagoon", "meadow", "nectar", "orchid", "prairie", "quartz", "rowan", "sierra", "tundra"];

  public function GpuTextOverlap() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf8f4ec);
    bg.graphics.drawRect(0, 0, 550, 400);
    addChild(bg);
    var colours:Array = [0x000000, 0xc02020, 0x2040c0, 0x208020, 0x806000, 0x600080];
    for (var i:int = 0; i < 90; i++) {
      var s:String = "";
      for (var k:int = 0; k < 6; k++) s += WORDS[(i * 7 + k * 3) % WORDS.length] + (i + k) + " ";
      var t:TextField = new TextField();
      t.defaultTextFormat = new TextFormat("_sans", 14 + (i % 5) * 3, colours[i % colours.length]);
      t.text = s;
      t.width = 520;
      t.height = 40;
      t.x = (i % 3) * 9 + (i % 2) * 4;
      t.y = (i % 45) * 8;
      if (i >= 45) t.x += 17;
      addChild(t);
      fields.push(t);
    }
    trace("fields: " + fields.length);
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function onFrame(e:Event):void {
    frames++;
    // New text on later pages over the old ones.
    TextField(fields[10 + frames]).text = "changed " + frames + " " + WORDS[frames] + " over the others";
    TextField(fields[60 + frames]).y += 3;
    if (frames == 4) trace(TextField(fields[14]).text);
  }
}
}
