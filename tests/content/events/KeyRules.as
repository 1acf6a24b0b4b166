// qel: --frames 20 --input @DIR@/key-rules.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.KeyboardEvent;
import tevix.events.TextEvent;
import tevix.text.TextField;
import tevix.text.TextFieldType;

// Keys into a focused input field: a key up without its key down is not
// heard; a key whose key down was cancelled types nothing; enter in a
// single-line field changes nothing but still sends "change".
public class KeyRules extends Sprite {
  public function KeyRules() {
    var tf:TextField = new TextField();
    tf.type = TextFieldType.INPUT;
    addChild(tf);
    stage.focus = tf;
    stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
      if (e.charCode == 97) e.preventDefault();
      trace("keyDown " + e.keyCode + (e.isDefaultPrevented() ? " cancelled" : ""));
    });
    stage.addEventListener(KeyboardEvent.KEY_UP, function(e:KeyboardEvent):void { trace("keyUp " + e.keyCode); });
    tf.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void { trace("textInput " + e.text); });
    tf.addEventListener(Event.CHANGE, function(e:Event):void { trace("change, text " + tf.text); });
  }
}
}
