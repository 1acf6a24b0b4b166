package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.TextField;
import tevix.text.TextFormat;
// A word-wrapped field of 300,000 characters in 1,000 paragraphs; every
// frame formats 200 short ranges of it.
public class TextFormatRanges extends Sprite {
  public function TextFormatRanges() {
    var para:String = "";
    for (var i:int = 0; i < 60; i++) para += "word" + (i % 10) + " ";
    var text:String = "";
    for (var p:int = 0; p < 1000; p++) text += para + "\n";
    var f:TextField = new TextField();
    f.width = 400;
    f.height = 300;
    f.wordWrap = true;
    f.multiline = true;
    f.text = text;
    addChild(f);
    var k:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      var n:int = f.length;
      for (var r:int = 0; r < 200; r++, k++) {
        var fmt:TextFormat = new TextFormat();
        fmt.size = 10 + k % 12;
        var b:int = (k * 7919) % (n - 40);
        f.setTextFormat(fmt, b, b + 1 + k % 40);
      }
    });
  }
}
}
