package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.utils.getTimer;

// Live sound without a buffer (bufferTime 0) from the application peer, its
// time sampled every 50 ms for 4.2 s, each play on a connection of its own:
// - "live-gap": sound to 1 s, nothing for 1.5 s, sound again from 2.5 s:
//   the time stands at 1 s in the gap and goes on after it;
// - "live-formats": 22050 Hz mono with messages of a header byte alone
//   between, then 44100 Hz stereo from 1 s: it plays on across the change;
// - "live-resumed": the empty message at 0.5 s, then more sound;
// - "live-steady": five seconds of sound, paused from 1 s to 2 s: the peer
//   sends on, unheard, and the time stands until the resume;
// - "live-aac": MP3, then AAC (which plays the mixer's way) from 1.5 s, then
//   MP3 again from 3 s: the time goes on across both hand-overs.
// In none of them does the time ever fall.
public class AppLiveAudioEdges extends Sprite {
  private var lines:Object = {};
  private var names:Array = ["live-gap", "live-formats", "live-resumed", "live-steady", "live-aac"];
  private var left:int = 5;

  public function AppLiveAudioEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var port:String = String(l.data);
      for each (var n:String in names) play(port, n);
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function play(port:String, name:String):void {
    var nc:NetConnection = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      ns.bufferTime = 0;
      var started:int = -1;
      var samples:Array = [];
      var paused:Boolean = false, resumed:Boolean = false;
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetStream.Play.Start" || started >= 0) return;
        started = getTimer();
        var t:Timer = new Timer(50);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
          var at:int = getTimer() - started;
          if (name == "live-steady" && at >= 1000 && !paused) { paused = true; ns.pause(); }
          if (name == "live-steady" && at >= 2000 && !resumed) { resumed = true; ns.resume(); }
          samples.push([at, ns.time, ns.bufferLength]);
          if (at < 4200) return;
          t.stop();
          report(name, samples);
          ns.close();
          nc.close();
        });
        t.start();
      });
      ns.play(name);
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/app");
  }

  private function report(name:String, samples:Array):void {
    // The time never falls while the sound goes on forward.
    var falls:int = 0, gapLow:Number = 100, gapHigh:Number = -1, last:Number = 0;
    for (var i:int = 1; i < samples.length; i++) {
      if (samples[i][1] < samples[i - 1][1]) {
        falls++;
        trace(name + " falls at " + samples[i][0] + ": " + samples[i - 1][1] + " to " + samples[i][1]);
      }
      var from:int = name == "live-steady" ? 1400 : 1600, to:int = name == "live-steady" ? 1950 : 2100;
      if (samples[i][0] >= from && samples[i][0] <= to) {
        gapLow = Math.min(gapLow, samples[i][1]);
        gapHigh = Math.max(gapHigh, samples[i][1]);
      }
      last = samples[i][1];
    }
    var text:String = " never falls " + (falls == 0);
    if (name == "live-gap")
      text += ", stands in the gap " + (gapHigh - gapLow < 0.001 && gapLow > 0.9 && gapHigh < 1.1) + ", on after it " + (last > 3);
    else if (name == "live-steady")
      text += ", stands while paused " + (gapHigh - gapLow < 0.001 && gapLow > 0.9 && gapHigh < 1.3) + ", on after it " + (last > 3);
    else if (name == "live-aac")
      text += ", plays on " + (last > 3.3);
    else if (name == "live-formats")
      text += ", plays on " + (last > 2.2);
    else
      text += ", plays on " + (last > 1.8);
    lines[name] = text;
    if (--left > 0) return;
    for each (var n:String in names) trace(n + ":" + lines[n]);
    trace("done");
  }
}
}
