// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.events.Event;
// Names in filter predicates, catch variables and consts in with bodies, in
// a document class's methods and in a listener that runs on a later frame:
// a filter's item holds its children's names before the method's
// variables, a handler's catch variable leaves the field and the variable
// of its name, a const in a with body is set in place, and a filter with
// several results leaves its document as it was.
public class HandlerScopes extends Sprite {
  public var e:String = "field";
  private var frames:int = 0;
  private var doc:XML = <list><entry><label>a</label><n>1</n></entry><entry><label>b</label><n>2</n></entry><entry><n>3</n></entry></list>;
  public function HandlerScopes() {
    trace(filters("z"));
    trace(caught(3));
    trace(consts({k: "with"}));
    var label:String = "listener";
    addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
      frames++;
      if (frames != 2) return;
      var e:int = 7;
      try {
        throw new Error("frame");
      } catch (e:Error) {
        trace("frame " + e.message + " " + doc.entry.(label == "listener").n);
      }
      trace("frame " + e + " " + doc.entry.(n > 1).length() + " " + doc.entry.length());
    });
  }
  private function filters(label:String):String {
    var n:int = 0;
    var picked:XMLList = doc.entry.(label == "b");     // the child
    var fallen:XMLList = doc.entry.(n == 3);           // the child, not the local
    var rest:XMLList = doc.entry.(label == "b" && n > 1);
    return picked.n + " " + fallen.n + " " + rest.length() + " " + doc.entry.(n > 0).length() + " " + doc.entry.length();
  }
  private function caught(e:int):String {
    var out:Array = [];
    try {
      throw "thrown";
    } catch (e) {
      out.push(e, this.e);
    }
    out.push(e, this.e);
    return out.join(" ");
  }
  private function consts(o:Object):String {
    with (o) {
      const k:String = "const";
      var inside:String = k;
    }
    return inside + " " + k + " " + o.k;
  }
}
}
