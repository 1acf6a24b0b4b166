// qel: --frames 40 --input @DIR@/LinkHoverStyles.input
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.text.*;
// The hover and active styles of a styled field's links, traced as the
// colours (and bold) of each character whenever they change: a link of two
// formats with one url is one range, moving within it changes nothing, the
// button switches hover to active and back, another link takes over, and
// leaving gives every character its own format back.
public class LinkHoverStyles extends Sprite {
  private var t:TextField;
  private var last:String = "";
  public function LinkHoverStyles() {
    var css:StyleSheet = new StyleSheet();
    css.parseCSS("a:hover {color:#ff0000} a:active {color:#00ff00} a {color:#0000ff}");
    t = new TextField();
    t.width = 300;
    t.styleSheet = css;
    t.htmlText = "<a href='u1'>ab</a><a href='u1'><b>c</b></a><a href='u2'>de</a>x";
    addChild(t);
    var o:Array = []; for (var i:int = 0; i < t.length; i++) o.push(t.getCharBoundaries(i).x.toFixed(1)); trace("x " + o.join(" "));
    addEventListener(Event.ENTER_FRAME, frame);
    frame(null);
  }
  private function frame(e:Event):void {
    var o:Array = [];
    for (var i:int = 0; i < t.length; i++) { var f:TextFormat = t.getTextFormat(i); o.push(f.color.toString(16) + (f.bold ? "B" : "")); }
    var s:String = o.join(" ");
    if (s != last) trace(s);
    last = s;
  }
}
}
