package {
import tevix.display.BitmapData;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.display.callBuiltinInternal;
import tevix.display.callBuiltinInternalMember;
import tevix.display.callOwnInternal;
import tevix.display.readBuiltinInternalConstant;
import tevix.events.Event;
import tevix.media.readCameraTable;
import tevix.media.writeCameraTable;
import tevix.net.URLRequest;
import tevix.utils.describeType;

// What content reaches of the names the built-in blocks keep to themselves
// (members of the player's namespace, named by its URI, and the internal
// names of a built-in package that the content declares too): each is as
// a name the built-in object does not have (the errors the same unknown
// name gives), and describeType does not list them. The content's own names
// in that namespace and package work as any others, in every form of name.
public class ClosedNames extends Sprite {
  private static const PLAYER:String = "http://www.vexli.com/vumbre/player";
  private namespace theirs = "http://www.vexli.com/vumbre/player";

  theirs var own:String = "own member";

  public function ClosedNames() {
    var info:LoaderInfo = loaderInfo;
    var self:ClosedNames = this;
    var event:Event = new Event("probe", true, false);
    var cases:Array = [
      ["unknown name: read", function():* { return info["noSuchMember"]; }],
      ["unknown name: write", function():* { info["noSuchMember"] = 1; return "written"; }],
      ["unknown name: call", function():* { return info["noSuchMember"](); }],
      ["player member: read", function():* { return info.theirs::m_isRoot; }],
      ["player member: write", function():* { info.theirs::m_isRoot = false; return "written"; }],
      ["player method: call", function():* { info.theirs::fillRoot(); return "called"; }],
      ["player member by run-time namespace: read", function():* {
        var ns:Namespace = new Namespace(PLAYER);
        return info.ns::m_isRoot;
      }],
      ["player member by QName: read", function():* { return info[new QName(PLAYER, "m_isRoot")]; }],
      ["built-in internal function", function():* { return callBuiltinInternal(); }],
      ["built-in internal method", function():* { return callBuiltinInternalMember(new BitmapData(1, 1)); }],
      ["built-in internal constant", function():* { return readBuiltinInternalConstant(); }],
      ["built-in internal class: read", function():* { return readCameraTable(); }],
      ["built-in internal class: write", function():* { return writeCameraTable(); }],
      ["own internal function", function():* { return callOwnInternal(); }],
      ["own member", function():* { return self.theirs::own; }],
      ["own member by run-time namespace", function():* {
        var ns:Namespace = new Namespace(PLAYER);
        return self.ns::own;
      }],
      ["own member by QName", function():* { return self[new QName(PLAYER, "own")]; }],
      ["namespace value equals one of the URI", function():* { return theirs == new Namespace(PLAYER); }],
      ["namespace value URI", function():* { return theirs.uri; }],
      ["described player members of a URLRequest", function():* { return membersIn(describeType(new URLRequest("x")), PLAYER); }],
      ["described public members of a URLRequest include url", function():* {
        return describeType(new URLRequest("x")).accessor.(@name == "url").length() == 1;
      }],
      ["described own members", function():* { return membersIn(describeType(self), PLAYER); }],
      // Built-in code that looks up a name content hands it (Event's
      // formatToString reads this[name]) reaches only what content could.
      ["built-in lookup of a handed name: public", function():* { return event.formatToString("E", "type", "bubbles"); }],
      ["built-in lookup of a handed name: unknown", function():* { return event.formatToString("E", "noSuchMember"); }],
      ["built-in lookup of a handed name: private", function():* { return event.formatToString("E", "m_type"); }],
      ["built-in lookup of a handed name: player member", function():* { return event.formatToString("E", "m_phase"); }],
      ["built-in lookup of a handed name: through apply", function():* {
        var f:Function = event.formatToString;
        return f.apply(null, ["E", "m_stop"]);
      }],
      ["built-in lookup of a handed name: content subclass", function():* {
        return new OwnEvent().formatToString("OwnEvent", "type", "mine");
      }]
    ];
    for each (var c:Array in cases) {
      try {
        trace(c[0] + ": " + c[1]());
      } catch (e:Error) {
        trace(c[0] + ": " + e.name + " " + e.errorID);
      }
    }
  }

  private static function membersIn(type:XML, uri:String):String {
    var names:Array = [];
    for each (var m:XML in type.*.(attribute("uri") == uri))
      names.push(String(m.@name));
    return names.length + " " + names.sort().join(",");
  }
}
}

import tevix.events.Event;
// A content event whose own public member built-in code may look up.
class OwnEvent extends Event {
  public var mine:String = "mine";
  public function OwnEvent() { super("own"); }
}

package tevix.display {
// Content that declares a built-in package: its own internal names work,
// the built-in package's are unknown to it.
internal function ownHelper():String { return "own internal"; }
public function callOwnInternal():String { return ownHelper(); }
public function callBuiltinInternal():* { return mediaVerdict("http://localhost/x.png", 1); }
public function callBuiltinInternalMember(b:BitmapData):* {
  b.markLoadedFrom("http://localhost/x.png", 4);
  return "marked";
}
public function readBuiltinInternalConstant():* { return BLEND_MODES.length; }
}

package tevix.media {
public function readCameraTable():* { return typeof CameraRegistry.byId; }
public function writeCameraTable():* { CameraRegistry.byId = {}; return "written"; }
}
