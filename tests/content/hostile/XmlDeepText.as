// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.events.Event;
// The text of deep XML: a tree 100,000 elements deep ends in the
// stack-overflow error (1023) soon and small, indented or not; 4096 levels
// are written whole, 4097 are not; shallow output is unchanged. Appending
// down a deep chain costs the same at any depth.
public class XmlDeepText extends Sprite {
  public function XmlDeepText() {
    for each (var depth:int in [4096, 4097, 100000]) {
      var open:Array = [], close:Array = [];
      for (var i:int = 0; i < depth; i++) { open.push("<a>"); close.push("</a>"); }
      var x:XML = new XML(open.join("") + close.join(""));
      for each (var pretty:Boolean in [true, false]) {
        XML.prettyPrinting = pretty;
        try { trace(depth + " " + pretty + " length " + x.toXMLString().length); }
        catch (e:Error) { trace(depth + " " + pretty + " error " + e.errorID); }
      }
      XML.prettyPrinting = true;
      // A subtree deep inside: its own depth is what counts.
      var inner:XML = x;
      for (i = 0; i < depth - 3; i++) inner = inner.children()[0];
      trace(depth + " inner " + inner.toXMLString().replace(/\n/g, "|"));
    }
    // The rest runs in the next frame, with a script time budget of its own
    // (a slow build, such as the sanitizer's, stays clear of the time-out).
    addEventListener(Event.ENTER_FRAME, appending);
  }

  private function appending(event:Event):void {
    removeEventListener(Event.ENTER_FRAME, appending);
    var i:int;
    // The same depth built by appending: no climb per append.
    var top:XML = <a/>, cur:XML = top;
    for (i = 0; i < 100000; i++) { var next:XML = <a/>; cur.appendChild(next); cur = next; }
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
