// qel: --frames 50 --input @DIR@/KeyCharacters-keys.txt
package {
import tevix.display.Sprite;
import tevix.events.KeyboardEvent;

// Keys of characters carry the key code of the key that types them and the
// character itself; a function key has no character.
public class KeyCharacters extends Sprite {
  public function KeyCharacters() {
    stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
      trace("keyDown keyCode " + e.keyCode + " charCode " + e.charCode);
    });
  }
}
}
