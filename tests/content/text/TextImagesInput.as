package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;
import tevix.events.TextEvent;
import tevix.text.TextField;
// Loaded as remote content by TextImages (see TextImagesInput.input). The
// images of a field follow what the user does to its text without the field
// listening to itself: a backspace over a placeholder removes its image and
// scrolling with the arrow keys moves the others, while the field has no
// "change" or "scroll" listener. A click on a linked image follows the
// image's link (an "event:" link is a link event); a click on an image
// without a link follows none, not even the text's beside it.
public class TextImagesInput extends Sprite {
  private var typed:TextField;
  private var linked:TextField;
  private var frame:int = 0;

  public function TextImagesInput() {
    var url:String = loaderInfo.url;
    var base:String = url.substring(0, url.lastIndexOf("/") + 1);
    var red:String = 'src="' + base + 'images/red.png" width="20" height="10"';
    typed = new TextField();
    typed.type = "input";
    typed.width = 200;
    typed.height = 40;
    typed.multiline = true;
    typed.wordWrap = true;
    typed.htmlText = 'ab<img ' + red + ' id="gone">cd<br>e<br><img ' + red + ' id="stay">f<br>g<br>h<br>i<br>j<br>k';
    // The caret goes after the first placeholder once the click gave focus.
    typed.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { typed.setSelection(3, 3); });
    addChild(typed);
    trace("typed: listeners change " + typed.hasEventListener("change") + ", scroll " + typed.hasEventListener("scroll") +
          ", willTrigger " + typed.willTrigger("change") + "; " + place("gone") + ", " + place("stay"));

    linked = new TextField();
    linked.y = 100;
    linked.width = 300;
    linked.height = 100;
    linked.multiline = true;
    linked.wordWrap = true;
    linked.htmlText = '<a href="event:left"><img ' + red + ' id="l"></a><a href="event:text">words words words</a>' +
                      '<img ' + red + ' id="r" align="right"><a href="event:text2">more words</a>';
    linked.addEventListener(TextEvent.LINK, function(e:TextEvent):void { trace("link " + e.text); });
    linked.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace("click " + e.localX + "," + e.localY); });
    addChild(linked);
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function place(id:String):String {
    var o:DisplayObject = typed.getImageReference(id);
    return id + " " + (o != null ? o.x + "," + o.y : "none");
  }

  private function step(e:Event):void {
    if (++frame != 150) return;
    trace("typed: [" + typed.text.split("\r").join("|") + "] scrollV " + typed.scrollV + "; " + place("gone") + ", " + place("stay") +
          "; listeners change " + typed.hasEventListener("change") + ", scroll " + typed.hasEventListener("scroll"));
    trace("done");
  }
}
}
