// qel: --frames 12
// Device text drawn by the GPU renderer: fields of several sizes and
// colours (their glyphs through the glyph atlas), one with a background and
// border, one whose text changes every frame, one moving by parts of a
// pixel, one inside a mask, one with a blend mode, one seen through an
// alpha, one under a colour transform that takes from alpha and one that
// adds to it, one 180 pixels high and one of 300 pixels, and fields
// stretched on one axis. The GPU frame tests draw it in cpu and gpu mode
// and compare the pictures.
package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.ColorTransform;
import tevix.text.TextField;
import tevix.text.TextFormat;

public class GpuText extends Sprite {
  private var counter:TextField;
  private var mover:TextField;
  private var frames:int = 0;

  public function GpuText() {
    var bg:Shape = new Shape();
    bg.graphics.beginFill(0xf0ece0);
    bg.graphics.drawRect(0, 0, 320, 240);
    bg.graphics.beginFill(0x204060);
    bg.graphics.drawRect(160, 0, 160, 120);
    addChild(bg);
    var sizes:Array = [9, 12, 16, 24];
    var colours:Array = [0x000000, 0xa02020, 0x1060c0, 0x208040];
    for (var i:int = 0; i < sizes.length; i++)
      addChild(field("Quick brown fox " + sizes[i], 4, 4 + i * 28, sizes[i], colours[i]));
    var boxed:TextField = field("boxed, with a border", 170, 8, 13, 0xffffff);
    boxed.background = true;
    boxed.backgroundColor = 0x806020;
    boxed.border = true;
    boxed.borderColor = 0xffff00;
    addChild(boxed);
    addChild(field("light on dark: gjpqy", 170, 40, 14, 0xfff0a0));
    counter = field("frame 0", 170, 70, 18, 0xffffff);
    addChild(counter);
    mover = field("moving by parts of a pixel", 4, 130, 12, 0x402010);
    addChild(mover);

    var masked:TextField = field("masked text, cut by a circle", 4, 160, 16, 0x800080);
    var mask:Shape = new Shape();
    mask.graphics.beginFill(0);
    mask.graphics.drawCircle(90, 170, 40);
    addChild(mask);
    masked.mask = mask;
    addChild(masked);

    var blended:TextField = field("multiplied over blue", 170, 150, 16, 0xc08040);
    var under:Shape = new Shape();
    under.graphics.beginFill(0x80a0ff);
    under.graphics.drawRect(165, 145, 150, 30);
    addChild(under);
    blended.blendMode = "multiply";
    addChild(blended);

    var faded:TextField = field("half alpha", 170, 190, 16, 0x000000);
    faded.alpha = 0.5;
    addChild(faded);
    var big:TextField = field("Qg", 330, 10, 180, 0x503010);
    big.width = 210;
    addChild(big);
    // Scaled to glyphs of over 256 pixels: they still go through the atlas
    // (a page holds them).
    var huge:TextField = field("Aj", 20, 20, 120, 0x3050a0);
    huge.width = 140;
    huge.scaleX = huge.scaleY = 2.6;
    huge.alpha = 0.6;
    addChild(huge);
    // A colour transform that takes from alpha (its glyphs go through it as
    // the field's picture would).
    var lifted:TextField = field("alpha offset -90", 170, 210, 16, 0x102080);
    lifted.transform.colorTransform = new ColorTransform(1, 0.8, 1, 1, 0, 40, 0, -90);
    addChild(lifted);
    // A colour transform that adds to alpha goes into the text's colour:
    // the glyphs are lifted, the rest of the field stays clear.
    var raised:TextField = field("alpha offset +80", 4, 310, 16, 0x802010);
    raised.transform.colorTransform = new ColorTransform(1, 1, 1, 0.4, 0, 0, 0, 80);
    addChild(raised);
    // Seen stretched on one axis: the glyphs are drawn stretched, filtered
    // as the field's picture is.
    var wide:TextField = field("stretched wide, gjq", 4, 250, 12, 0x602080);
    wide.scaleX = 1.7;
    addChild(wide);
    var tall:TextField = field("stretched tall", 4, 280, 13, 0x106030);
    tall.scaleY = 1.45;
    tall.background = true;
    tall.backgroundColor = 0xe0f0ff;
    addChild(tall);
    var squeezed:TextField = field("squeezed, moving", 250, 260, 15, 0x000000);
    squeezed.scaleX = 0.73;
    squeezed.name = "squeezed";
    addChild(squeezed);
    trace("fields: " + (numChildren - 3));
    addEventListener(Event.ENTER_FRAME, onFrame);
  }

  private function field(text:String, x:Number, y:Number, size:int, colour:uint):TextField {
    var t:TextField = new TextField();
    t.defaultTextFormat = new TextFormat("_sans", size, colour);
    t.text = text;
    t.width = 300;
    t.height = size * 2;
    t.x = x;
    t.y = y;
    if (x >= 160)
      t.width = 145;
    return t;
  }

  private function onFrame(e:Event):void {
    frames++;
    counter.text = "frame " + frames + (frames % 2 ? " odd" : " even");
    mover.x = 4 + frames * 0.35;
    mover.y = 130 + frames * 0.2;
    getChildByName("squeezed").x = 250 + frames * 0.3;
    if (frames == 4) trace("changing");
  }
}
}
