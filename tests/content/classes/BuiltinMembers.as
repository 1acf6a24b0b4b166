// debug-mode
package {
import tevix.display.Sprite;
import tevix.utils.ByteArray;
import tevix.utils.Timer;
import tevix.utils.describeType;
import tevix.system.Capabilities;

// What the built-in classes' member lists give content: read-only and
// read-write accessors, the class that declares each member, the names of
// built-in methods in errors and stack traces (a debugging player gives
// the texts), and overrides.
public class BuiltinMembers extends Sprite {
  public function BuiltinMembers() {
    var sprite:Object = new Sprite();
    row("write Sprite.stage", function():* { sprite.stage = null; return "written"; });
    row("write Sprite.name", function():* { sprite.name = "n"; return sprite.name; });
    row("write Capabilities.os", function():* { Object(Capabilities).os = "x"; return "written"; });
    row("getChildAt()", function():* { return sprite.getChildAt(); });
    row("Timer.start(1)", function():* { return Object(new Timer(10)).start(1); });
    try {
      sprite.getChildAt(5);
    } catch (e:Error) {
      trace("getChildAt(5): " + e.getStackTrace().split("\n").slice(1, 3).join(" |"));
    }
    row("ByteArray.toString", function():* { var b:ByteArray = new ByteArray(); b.writeUTFBytes("ab"); return b.toString(); });
    var timer:XML = describeType(Timer);
    for each (var a:XML in timer.factory.accessor)
      trace("Timer accessor " + a.@name + " " + a.@access + " " + a.@declaredBy);
    for each (var m:XML in timer.factory.method)
      trace("Timer method " + m.@name + " " + m.@returnType + " " + m.@declaredBy);
    var bytes:XML = describeType(ByteArray);
    for each (var s:XML in bytes.accessor)
      trace("ByteArray static accessor " + s.@name + " " + s.@access + " " + s.@declaredBy);
  }
  private function row(what:String, f:Function):void {
    try {
      trace(what + ": " + f());
    } catch (e:Error) {
      trace(what + ": " + e.toString());
    }
  }
}
}
