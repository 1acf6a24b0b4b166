// clock: real
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Seeks of progressive downloads from nginx, two of them over a link of
// 64 KB/s: a seek to a time not yet downloaded waits for it and lands on
// the key frame there; a seek past the end of a whole file fails with the
// time of its last key frame, and one made while the file is on its way
// fails once it has all come, with the time of its last tag (sound only).
// A missing file on the slow link is not found. Downloads that end before
// the length their server gave play what arrived.
public class DownloadEdges extends Sprite {
  private var ns:NetStream;
  private var port:String;
  private var steps:Array;
  private var cutPort:String;

  public function DownloadEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var c:URLLoader = new URLLoader();
      c.addEventListener(Event.COMPLETE, function(e:Event):void {
        cutPort = String(c.data);
        start(String(l.data));
      });
      c.load(new URLRequest("cut-port.txt"));
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private var handler:Function = null;

  private function start(p:String):void {
    port = p;
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      // The codes of the play, the seeks and its end (the others come
      // as the download's pace has it).
      if (code.indexOf("Seek") >= 0 || code == "NetStream.Play.Start" || code == "NetStream.Play.Stop" ||
          code == "NetStream.Play.StreamNotFound")
        trace("  status " + code + " " + e.info.level + (e.info.details !== undefined ? " details " + e.info.details : ""));
      if (handler != null) handler(code);
    });
    steps = [slowSeekAhead, seekPastEnd, slowSeekPastEnd, missingSlow, cutShort, cutHalf];
    next();
  }

  private function next():void {
    if (steps.length == 0) { trace("done"); return; }
    var f:Function = steps.shift();
    f();
  }

  private function url(name:String):String { return "http://127.0.0.1:" + port + "/" + name; }

  private function slowSeekAhead():void {
    trace("slow clip.flv, seek(3) at the start");
    var sought:Boolean = false;
    handler = function(code:String):void {
      if (code == "NetStream.Play.Start" && !sought) { sought = true; ns.seek(3); }
      if (code == "NetStream.Seek.Notify") trace("  after the seek " + ns.time.toFixed(2));
      if (code == "NetStream.Play.Stop") { handler = null; trace("  at the stop near the end " + (ns.time > 3.8) + ", all loaded " + (ns.bytesLoaded == ns.bytesTotal)); next(); }
    };
    ns.play(url("slow/clip.flv"));
  }

  private function seekPastEnd():void {
    trace("clip.flv, seek(100)");
    handler = function(code:String):void {
      if (code == "NetStream.Buffer.Full") ns.seek(100);
      if (code == "NetStream.Seek.InvalidTime") { handler = null; next(); }
    };
    ns.play(url("clip.flv"));
  }

  private function slowSeekPastEnd():void {
    trace("slow tone.flv, seek(100) at the start");
    var sought:Boolean = false;
    handler = function(code:String):void {
      if (code == "NetStream.Play.Start" && !sought) { sought = true; ns.seek(100); }
      if (code == "NetStream.Seek.InvalidTime") {
        trace("  all loaded " + (ns.bytesLoaded == ns.bytesTotal));
        handler = null;
        next();
      }
    };
    ns.play(url("slow/tone.flv"));
  }

  // Downloads that say they are 10 GB long and end early (the connection
  // closes): what arrived plays to its end.
  private function cutShort():void {
    trace("cut.flv, 10 GB said, the clip sent");
    handler = function(code:String):void {
      if (code == "NetStream.Play.Stop" || code == "NetStream.Play.StreamNotFound") {
        handler = null;
        trace("  at the end near the clip's end " + (ns.time > 3.8) + ", its length " + ns.bytesTotal);
        next();
      }
    };
    ns.play("http://127.0.0.1:" + cutPort + "/cut.flv");
  }

  private function cutHalf():void {
    trace("cut-half.flv, 10 GB said, half the clip sent");
    handler = function(code:String):void {
      if (code == "NetStream.Play.Stop" || code == "NetStream.Play.StreamNotFound") {
        handler = null;
        trace("  at the end near the clip's half " + (ns.time > 1.5 && ns.time < 2.5) + ", its length " + ns.bytesTotal);
        next();
      }
    };
    ns.play("http://127.0.0.1:" + cutPort + "/cut-half.flv");
  }

  private function missingSlow():void {
    trace("slow missing.flv");
    handler = function(code:String):void {
      if (code == "NetStream.Play.StreamNotFound") { handler = null; next(); }
    };
    ns.play(url("slow/missing.flv"));
  }
}
}
