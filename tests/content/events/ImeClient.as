// qel: --frames 8 --input @DIR@/ime-client.txt
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IMEEvent;
import tevix.events.TextEvent;
// The input method reaches a focused object that is no text field through
// the IME client script gives it at "imeStartComposition": the client is
// asked for once and takes each update of the composition, then the
// confirmation, which the object then hears as "textInput". An object with
// no start listener takes nothing.
public class ImeClient extends Sprite {
  public function ImeClient() {
    var log:Array = [];
    var editor:Sprite = new Sprite();
    addChild(editor);
    var starts:int = 0;
    editor.addEventListener(IMEEvent.IME_START_COMPOSITION, function(e:IMEEvent):void {
      starts++;
      log.push("start " + e.bubbles + " " + e.cancelable + " [" + e.text + "] client " + e.imeClient);
      e.imeClient = new LoggingClient(log);
    });
    editor.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void {
      log.push("textInput " + e.text + " " + e.bubbles + " " + e.cancelable);
      stage.focus = other;
    });
    var other:Sprite = new Sprite();
    addChild(other);
    other.addEventListener(TextEvent.TEXT_INPUT, function(e:TextEvent):void { log.push("other heard " + e.text); });
    stage.focus = editor;
    var frames:int = 0;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames != 6) return;
      for each (var line:String in log) trace(line);
      trace("starts " + starts);
    });
  }
}
}

import tevix.geom.Rectangle;
import tevix.text.ime.CompositionAttributeRange;
import tevix.text.ime.IIMEClient;

class LoggingClient implements IIMEClient {
  private var log:Array;
  public function LoggingClient(log:Array) { this.log = log; }
  public function get compositionStartIndex():int { return 0; }
  public function get compositionEndIndex():int { return 0; }
  public function get verticalTextLayout():Boolean { return false; }
  public function get selectionAnchorIndex():int { return 0; }
  public function get selectionActiveIndex():int { return 0; }
  public function updateComposition(text:String, attributes:Vector.<CompositionAttributeRange>,
                                    compositionStartIndex:int, compositionEndIndex:int):void {
    log.push("update " + text + " " + compositionStartIndex + ".." + compositionEndIndex + " attributes " + attributes);
  }
  public function confirmComposition(text:String = null, preserveSelection:Boolean = false):void {
    log.push("confirm " + text + " " + preserveSelection);
  }
  public function getTextBounds(startIndex:int, endIndex:int):Rectangle { return null; }
  public function getTextInRange(startIndex:int = -1, endIndex:int = -1):String { return null; }
  public function selectRange(anchorIndex:int, activeIndex:int):void {}
}
