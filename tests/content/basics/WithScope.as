// qel: --frames 3
package {
import tevix.display.Sprite;
import tevix.events.Event;
// Names in with bodies that are also parameters or variables of a method:
// the with object holds them first; names it lacks are the variables. A
// listener made inside a with keeps that scope for a later frame.
public class WithScope extends Sprite {
  public var label:String = "field";
  private var frames:int = 0;
  public function WithScope() {
    trace(read(1));
    trace(write(5));
    trace(caught("param"));
    listen({tag: "with"}, "param");
  }
  private function read(a:int):String {
    var out:Array = [];
    with ({a: 100, label: "shadow"}) out.push(a, label);
    with ({}) out.push(a, label);
    with ({a: "s"}) out.push(typeof a, delete a, a);
    return out.join(" ");
  }
  private function write(n:int):String {
    var o:Object = {n: 0};
    with (o) {
      n = 7;
      n += 1;
      n++;
    }
    var p:Object = {};
    with (p) {
      n = 2;
      n *= 3;
    }
    return "o.n=" + o.n + " n=" + n + " p.n=" + p.n;
  }
  private function caught(e:String):String {
    var out:Array = [];
    with ({e: "with"}) {
      try {
        throw new Error("thrown");
      } catch (e:Error) {
        var later:Function = function ():String { return e.message; };
        out.push(e.message, later());
      }
      out.push(e);
    }
    out.push(e);
    return out.join(" ");
  }
  private function listen(scope:Object, tag:String):void {
    with (scope) {
      addEventListener(Event.ENTER_FRAME, function (ev:Event):void {
        frames++;
        if (frames == 2) {
          trace("frame " + tag + " " + scope.tag);
          scope.tag = "changed";
          trace("frame " + tag);
          delete scope.tag;
          trace("frame " + tag);
        }
      });
    }
  }
}
}
