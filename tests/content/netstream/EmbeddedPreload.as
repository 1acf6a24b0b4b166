package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetDataEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

// preloadEmbeddedData over a connection made to null reads the data
// messages at the head of a file without playing it: cues.flv (ffmpeg's
// clip with two more data messages at 0 ms and a cue point at 2 s) gives
// its metadata, the two early messages and then the client's onPlayStatus
// "NetStream.Play.Complete"; the cue point, the sound and the pictures
// never come, no status is told and the time stays 0. A file of data alone
// ends at its end; a missing file tells its not-found status and no
// completion. A play made during a preload replaces it and plays the file
// as ever.
public class EmbeddedPreload extends Sprite {
  private var base:String;
  private var ns:NetStream;
  private var steps:Array;

  public function EmbeddedPreload() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function options(name:String):NetStreamPlayOptions {
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    o.streamName = base + name;
    return o;
  }

  private function start(port:String):void {
    base = "http://127.0.0.1:" + port + "/";
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    try {
      ns.preloadEmbeddedData(null);
    } catch (e:ArgumentError) {
      trace("null options: " + e.errorID);
    }
    // No name: nothing happens (no completion comes).
    ns.preloadEmbeddedData(new NetStreamPlayOptions());
    ns.client = {
      onMetaData: function(m:Object):void {
        trace("onMetaData at time " + ns.time);
        if (typeof m != "object") {
          trace("onMetaData " + m);
          return;
        }
        for each (var k:String in ["duration", "width", "height", "framerate", "videocodecid", "audiosamplerate",
                                   "stereo", "audiocodecid", "filesize"])
          trace("meta " + k + "=" + m[k]);
        trace("info has the metadata " + (ns.info.metaData != null && ns.info.metaData.duration == m.duration));
      },
      onTextData: function(text:String, n:Number):void { trace("onTextData " + text + " " + n); },
      onCaption: function(text:String):void { trace("onCaption " + text); },
      onCuePoint: function(name:String):void { trace("onCuePoint " + name + " at 2 s " + (ns.time >= 2 && ns.time < 2.5)); },
      onPlayStatus: function(o:Object):void {
        trace("onPlayStatus " + o.code + " " + o.level + ", time " + ns.time);
        // The next step once this frame is over.
        var t:Timer = new Timer(50, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { next(); });
        t.start();
      }
    };
    ns.addEventListener(NetDataEvent.MEDIA_TYPE_DATA, function(e:NetDataEvent):void {
      trace("mediaTypeData " + e.info.handler + " stamped " + e.timestamp);
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      // The play's buffer notices come as ever and are not this movie's.
      if (e.info.code.indexOf("NetStream.Buffer.") == 0 || e.info.code == "NetStream.Video.DimensionChange") return;
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Play.StreamNotFound") next();
      if (e.info.code == "NetStream.Play.Start") next();
    });
    steps = [
      function():void { trace("-- preload cues.flv"); ns.preloadEmbeddedData(options("cues.flv")); },
      function():void { trace("-- preload data-only.flv"); ns.preloadEmbeddedData(options("data-only.flv")); },
      function():void { trace("-- preload missing.flv"); ns.preloadEmbeddedData(options("missing.flv")); },
      function():void {
        // A play made while a preload runs replaces it: nothing of the
        // preload comes, not its completion either.
        trace("-- preload and play cues.flv");
        ns.preloadEmbeddedData(options("cues.flv"));
        ns.play(base + "cues.flv");
      },
      function():void {
        // Well past the cue point of the play: it comes with the play.
        var t:Timer = new Timer(3000, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.close(); trace("done"); });
        t.start();
      }
    ];
    next();
  }

  private function next():void {
    if (steps.length > 0) steps.shift()();
  }
}
}
