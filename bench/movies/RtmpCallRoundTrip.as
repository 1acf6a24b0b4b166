// 300 calls of "add" to the RTMP application peer, each made when the last
// one's answer arrived, at 60 frames a second; traces the median, the 90th
// percentile, the largest round trip and the mean in milliseconds, then
// "done".
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

public class RtmpCallRoundTrip extends Sprite {
  private static const kCalls:int = 300;

  public function RtmpCallRoundTrip() {
    stage.frameRate = 60;
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var nc:NetConnection = new NetConnection();
      nc.objectEncoding = 0;
      var times:Array = [];
      var started:int = 0;
      var first:int = 0;
      var one:Function = function():void {
        started = getTimer();
        nc.call("add", new Responder(function(sum:*):void {
          times.push(getTimer() - started);
          if (times.length < kCalls) {
            one();
            return;
          }
          // The mean from the whole run's time: finer than a millisecond.
          var mean:Number = (getTimer() - first) / kCalls;
          times.sort(Array.NUMERIC);
          trace("median " + times[kCalls / 2] + " p90 " + times[int(kCalls * 0.9)] + " max " + times[kCalls - 1] +
                " mean " + mean.toFixed(3));
          trace("done");
          nc.close();
        }), 1, 2);
      };
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code == "NetConnection.Connect.Success") {
          first = getTimer();
          one();
        }
        else if (e.info.code != "NetConnection.Connect.Closed") trace("status " + e.info.code);
      });
      nc.connect("rtmp://127.0.0.1:" + l.data + "/app");
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }
}
}
