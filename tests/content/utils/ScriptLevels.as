// qel: --frames 8
// swf-version: 10
// The root movie runs at the script level of its SWF version, as the same
// movie loaded as a child does (10: the lowest).
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.utils.getDefinitionByName;

public class ScriptLevels extends Sprite {
  public function ScriptLevels() {
    var child:Boolean = loaderInfo.url.indexOf("?child") > 0;
    var who:String = child ? "child" : "root";
    var probes:Array = [
      ["watson", function():* { return watson(3109405); }],
      ["long utf-8", function():* { return decodeURIComponent("%F0%9F%98%80").length; }],
      ["signed zero", function():* { return 1 / Math.min(0, -0); }],
      ["toFixed(0)", function():* { return (2.5).toFixed(0) + " " + (0.5).toFixed(0); }],
      ["sort results", function():* { return [3, 1, 2].sort(function(a:*, b:*):* { return (a - b) / 10; }).join(); }]
    ];
    for (var i:int = 0; i < probes.length; i++) {
      var v:*;
      try {
        v = probes[i][1]();
      } catch (e:Error) {
        v = "error " + e.errorID;
      }
      trace(who, probes[i][0], v);
    }
    // Names resolve in the domain of the code that asks.
    trace(who, "own class by name", getDefinitionByName("ScriptLevels") === ScriptLevels);
    if (!child) {
      var l:Loader = new Loader();
      l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("loaded"); });
      // A domain of its own, so the child runs its own copy of this class.
      l.load(new URLRequest(loaderInfo.url + "?child"), new LoaderContext(false, new ApplicationDomain()));
      addChild(l);
    }
  }
}
}
