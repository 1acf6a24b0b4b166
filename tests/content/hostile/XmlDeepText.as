// qel: --frames 12
package {
import tevix.display.Sprite;
import tevix.events.Event;
// The text of deep XML: a tree 100,000 elements deep ends in the
// stack-overflow error (1023) soon and small, indented or not; 4096 levels
// are written whole, 4097 are not; shallow output is unchanged. Appending
// down a deep chain costs the same at any depth.
public class XmlDeepText extends Sprite {
  // A depth's texts in one frame, its inner subtree in the next, then the
  // appending in parts: each frame has a script time budget of its own, so
  // a slow build (such as the sanitizer's) on a loaded machine stays clear
  // of the time-out.
  private var steps:Array = [];
  private var tree:XML;
  private var top:XML, cur:XML;
  private var appended:int = 0;

  public function XmlDeepText() {
    for each (var depth:int in [4096, 4097, 100000]) steps.push(texts, depth, inner, depth);
    addEventListener(Event.ENTER_FRAME, step);
    step(null);
  }

  private function step(event:Event):void {
    if (steps.length == 0) appending();
    else steps.shift()(steps.shift());
  }

  private function texts(depth:int):void {
    var open:Array = [], close:Array = [];
    for (var i:int = 0; i < depth; i++) { open.push("<a>"); close.push("</a>"); }
    tree = new XML(open.join("") + close.join(""));
    for each (var pretty:Boolean in [true, false]) {
      XML.prettyPrinting = pretty;
      try { trace(depth + " " + pretty + " length " + tree.toXMLString().length); }
      catch (e:Error) { trace(depth + " " + pretty + " error " + e.errorID); }
    }
    XML.prettyPrinting = true;
  }

  // A subtree deep inside: its own depth is what counts.
  private function inner(depth:int):void {
    var sub:XML = tree;
    for (var i:int = 0; i < depth - 3; i++) sub = sub.children()[0];
    trace(depth + " inner " + sub.toXMLString().replace(/\n/g, "|"));
  }

  private function appending():void {
    // The same depth built by appending, 25,000 a frame: no climb per append.
    if (top == null) cur = top = <a/>;
    for (var i:int = 0; i < 25000; i++) { var next:XML = <a/>; cur.appendChild(next); cur = next; }
    appended += 25000;
    if (appended < 100000) return;
    removeEventListener(Event.ENTER_FRAME, step);
    trace("appended " + top..a.length());
    try { cur.appendChild(top); } catch (e:Error) { trace("cycle " + e.errorID); }
    var n:XML = <r xmlns:p="urn:p"><p:a><b p:x="1"><c xmlns="urn:d"><d/></c></b></p:a></r>;
    trace(n.toXMLString());
    trace(n..b[0].toXMLString());
    var d:Namespace = new Namespace("urn:d");
    trace(n..d::d[0].toXMLString());
    trace("done");
  }
}
}
