// qel: --frames 20 --input @DIR@/typing-redraw-input.txt
// A field typed into and selected by dragging; the frames the window shows
// are checked against whole redraws by player.RedrawTypingFrames.
package {
import tevix.display.Sprite;
import tevix.text.TextField;
import tevix.text.TextFieldType;
import tevix.text.TextFormat;
public class TypingRedraw extends Sprite {
  public function TypingRedraw() {
    var tf:TextField = new TextField();
    tf.defaultTextFormat = new TextFormat("_sans", 20);
    tf.type = TextFieldType.INPUT;
    tf.x = 10; tf.y = 10; tf.width = 200; tf.height = 30;
    tf.text = "typed:";
    addChild(tf);
    trace(tf.text);
  }
}
}
