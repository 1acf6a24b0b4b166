// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// A stream played from a file over HTTP, and one fed by appendBytes, are
// paused and resumed ten times in a row (togglePause every few frames).
// The time content reads never goes back, neither at a pause nor at a
// resume, and it stays still while paused.
public class PauseTimeHeld extends Sprite {
  private var port:String;
  private var file:ByteArray;

  public function PauseTimeHeld() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var b:URLLoader = new URLLoader();
      b.dataFormat = URLLoaderDataFormat.BINARY;
      b.addEventListener(Event.COMPLETE, function(e:Event):void {
        file = ByteArray(b.data);
        run(["http", "append"], 0);
      });
      b.load(new URLRequest("http://127.0.0.1:" + port + "/long.flv"));
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private function run(cases:Array, i:int):void {
    if (i == cases.length) {
      trace("done");
      return;
    }
    var how:String = cases[i];
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    var v:Video = new Video(160, 120);
    v.attachNetStream(ns);
    addChild(v);
    if (how == "http") {
      ns.play("http://127.0.0.1:" + port + "/long.flv");
    } else {
      ns.play(null);
      ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
      ns.appendBytes(file);
    }
    var last:Number = -1, heldAt:Number = -1;
    var back:Boolean = false, moved:Boolean = false;
    var toggles:int = 0, wait:int = 0;
    var tick:Function = function(e:Event):void {
      var t:Number = ns.time;
      if (t < last) back = true;
      if (heldAt >= 0 && t != heldAt) moved = true;
      last = t;
      if (t < 1 || ++wait < 6) return;
      wait = 0;
      ns.togglePause();
      toggles++;
      // Read at once after the call, as a handler of the notice would.
      if (ns.time < last) back = true;
      last = ns.time;
      heldAt = toggles % 2 == 1 ? ns.time : -1;
      if (toggles < 20) return;
      removeEventListener(Event.ENTER_FRAME, tick);
      trace(how + ": ten pauses, time never back " + !back + ", still while paused " + !moved + ", ran on " + (ns.time > 1.5));
      ns.close();
      removeChild(v);
      run(cases, i + 1);
    };
    addEventListener(Event.ENTER_FRAME, tick);
  }
}
}
