package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

// A stream of only empty sound messages (every 100 ms to 3 s, no pictures):
// it plays as silence, its clock running from 0 to the last message's time,
// and stops there.
public class EmptySound extends Sprite {
  private var port:String;

  public function EmptySound() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); play(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function play():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.bufferTime = 0.5;
    var samples:Array = [];
    var last:Number = -1;
    var timer:Timer = new Timer(250);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time > last) samples.push(ns.time);
      last = ns.time;
    });
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Buffer.Full") {
        trace("  started at most just now " + (ns.time < 0.25));
        timer.start();
      }
      if (e.info.code == "NetStream.Play.Stop") {
        timer.stop();
        trace("  time at the end " + Math.round(ns.time * 10) / 10 + ", the clock moved " + (samples.length >= 4) +
              ", buffer " + ns.bufferLength);
        ns.close();
        trace("done");
      }
    });
    ns.play("http://127.0.0.1:" + port + "/empty-sound.flv");
  }
}
}
