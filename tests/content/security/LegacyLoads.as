// movie: built
// qel: --frames 30
package {
import tevix.utils.ByteArray;
public class LegacyV8 extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class LegacyV9 extends ByteArray {}
}
package {
import tevix.utils.ByteArray;
public class ScriptMovie extends ByteArray {}
}
package {
import tevix.display.AVM1Movie;
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.AsyncErrorEvent;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLRequest;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.utils.ByteArray;
// Security.disableAVM1Loading: a loader refuses a legacy movie (no
// FileAttributes tag, or one without the script-VM bit) with "securityError"
// 2111 while the flag is on, by bytes and by URL (packed), and loads it when
// it is off; script-VM movies load either way. A legacy movie's content is
// an AVM1Movie that stays under its loader.
public class LegacyLoads extends Sprite {
  private var steps:Array;
  public function LegacyLoads() {
    trace("flag at start: " + Security.disableAVM1Loading);
    steps = [
      ["legacy 8 bytes, off", false, new LegacyV8()],
      ["legacy 8 bytes, on", true, new LegacyV8()],
      ["legacy 9 bytes, on", true, new LegacyV9()],
      ["script-VM bytes, on", true, new ScriptMovie()],
      ["legacy by URL, on", true, "legacy-packed.swf"],
      ["legacy by URL, off", false, "legacy-packed.swf"],
      ["legacy 9 bytes, off", false, new LegacyV9()],
      ["legacy 8 bytes to a requested parent", false, new LegacyV8(), true]
    ];
    next();
  }
  // What a legacy movie's content is: an AVM1Movie, whose calls into
  // the movie and callbacks from it are refused (no bridge: 2014) and which
  // stays under its loader.
  private static function kind(d:DisplayObject):String {
    if (!(d is AVM1Movie)) return d is MovieClip ? "MovieClip" : String(d);
    var call:String;
    try { AVM1Movie(d).call("f"); call = "call ok"; } catch (e:Error) { call = "call " + e.errorID; }
    try {
      AVM1Movie(d).addCallback("f", function():void {});
      call += " addCallback ok";
    } catch (e:Error) {
      call += " addCallback " + e.name + " " + e.errorID;
    }
    var move:String;
    try { new Sprite().addChild(d); move = "moved"; } catch (e:Error) { move = "move " + e.errorID; }
    return "AVM1Movie " + call + " " + move + " size " + d.width + "x" + d.height + " parent " + (d.parent is Loader);
  }
  private function next():void {
    if (steps.length == 0) {
      trace("done");
      return;
    }
    var step:Array = steps.shift();
    Security.disableAVM1Loading = step[1];
    var l:Loader = new Loader();
    var name:String = step[0] + " (flag " + Security.disableAVM1Loading + ")";
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace(name + ": complete, version " + l.contentLoaderInfo.swfVersion + ", script " +
            l.contentLoaderInfo.actionScriptVersion + ", " + kind(l.content) + ", allows " +
            l.contentLoaderInfo.parentAllowsChild + " " + l.contentLoaderInfo.childAllowsParent + ", content " + (l.content != null));
      next();
    });
    l.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace(name + ": securityError " + e.errorID + " " + e.text + ", content " + (l.content != null));
      next();
    });
    l.contentLoaderInfo.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
      trace(name + ": asyncError " + e.text + " (" + e.error.errorID + ")");
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(name + ": ioError " + e.errorID);
      next();
    });
    var context:LoaderContext = new LoaderContext();
    if (step[3]) context.requestedContentParent = new Sprite();
    if (step[2] is ByteArray) l.loadBytes(step[2], context);
    else l.load(new URLRequest(step[2]));
  }
}
}
