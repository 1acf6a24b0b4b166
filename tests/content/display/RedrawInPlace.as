// qel: --frames 19
// Each tick changes one thing drawn in place: a text field's text, HTML,
// appended and replaced text, format, scroll, autoSize growth, selection,
// border, background, colour and focus,
// a bitmap's pixels, a shape's drawing redrawn and a filter. The frames the
// window shows are checked against whole redraws by player.RedrawFrames.
package {
import tevix.display.Bitmap;
import tevix.display.BitmapData;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.GlowFilter;
import tevix.geom.Rectangle;
import tevix.text.TextField;
import tevix.text.TextFieldAutoSize;
import tevix.text.TextFormat;
public class RedrawInPlace extends Sprite {
  private var n:int = 0;
  private var fields:Array = [];
  private var bd:BitmapData = new BitmapData(40, 40, false, 0xff0000);
  private var shape:Shape = new Shape();
  private var glow:Shape = new Shape();
  private function field(x:int, y:int):TextField {
    var tf:TextField = new TextField();
    tf.defaultTextFormat = new TextFormat("_sans", 20);
    tf.x = x; tf.y = y; tf.width = 140; tf.height = 30;
    tf.text = "a";
    addChild(tf);
    fields.push(tf);
    return tf;
  }
  public function RedrawInPlace() {
    for (var i:int = 0; i < 8; i++) field((i % 4) * 150, int(i / 4) * 40);
    fields[5].multiline = true; fields[5].height = 28;
    fields[5].text = "1\n2\n3\n4\n5\n6";
    fields[6].autoSize = TextFieldAutoSize.LEFT;
    fields[7].alwaysShowSelection = true; fields[7].text = "selection";
    var b:Bitmap = new Bitmap(bd); b.x = 10; b.y = 100; addChild(b);
    shape.x = 80; shape.y = 100; addChild(shape);
    shape.graphics.beginFill(0x00ff00); shape.graphics.drawRect(0, 0, 40, 40);
    glow.x = 160; glow.y = 110; addChild(glow);
    glow.graphics.beginFill(0x0000ff); glow.graphics.drawRect(0, 0, 20, 20);
    glow.filters = [new GlowFilter(0xff0000, 1, 4, 4, 2)];
    addEventListener(Event.ENTER_FRAME, tick);
  }
  private function tick(e:Event):void {
    n++;
    trace("frame " + n);
    switch (n) {
      case 1: fields[0].text = "text"; break;
      case 2: fields[1].htmlText = "<b>html</b>"; break;
      case 3: fields[2].appendText("ppend"); break;
      case 4: fields[3].replaceText(0, 1, "replaced"); break;
      case 5: fields[4].setTextFormat(new TextFormat(null, null, 0xff0000)); break;
      case 6: fields[5].scrollV = 3; break;
      case 7: fields[6].text = "grows past its width"; break;
      case 8: fields[7].setSelection(2, 6); break;
      case 9: bd.setPixel(5, 5, 0x0000ff); bd.fillRect(new Rectangle(10, 10, 20, 20), 0xffff00); break;
      case 10: shape.graphics.clear(); shape.graphics.beginFill(0xff00ff); shape.graphics.drawRect(0, 0, 40, 40); break;
      case 11: glow.filters = [new GlowFilter(0x00ff00, 1, 8, 8, 2)]; break;
      case 12: fields[0].defaultTextFormat = new TextFormat("_sans", 12); fields[0].text = "small"; break;
      case 13: fields[1].border = true; fields[1].borderColor = 0x0000ff; break;
      case 14: fields[2].background = true; fields[2].backgroundColor = 0x00ffff; break;
      case 15: fields[3].textColor = 0x008000; break;
      case 16: fields[4].setSelection(0, 3); stage.focus = fields[4]; break;
      case 17: fields[1].text = "a line far wider than its field"; fields[1].scrollH = 60; break;
      case 18: stage.focus = null; break;
    }
  }
}
}
