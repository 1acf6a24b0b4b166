package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Ten "createStream" calls one after another (each made by the last one's
// responder) to the RTMP server whose port the test wrote beside the movie
// (or through the RTMPT front whose ports it wrote there),
// at one frame a second; a frame counter tells whether an answer came
// before the next frame began. On the real clock the player polls the
// connection between frames as soon as its socket has news, so answers
// arrive within the frame of their call; on the virtual clock only a
// frame's timer pass polls, and each answer waits for a later frame.
// Then five more, each made by a timer's handler that the last answer
// started: such a call goes out at once too (over the tunnel it used to wait
// for the connection's next poll, a frame later, so no answer came within
// the frame of its call).
public class CallsBetweenFrames extends Sprite {
  private static const kCalls:int = 10;
  private var frames:int = 0;
  private var nc:NetConnection;
  private var answers:Array = [];
  private var withinTheFrame:int = 0;
  private var timerCalls:int = 0;
  private var timerWithinTheFrame:int = 0;

  public function CallsBetweenFrames() {
    stage.frameRate = 1;
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      // The RTMPT front writes "mode port" lines: its plain mode's port.
      var tunnel:Array = String(l.data).match(/^ok (\d+)/m);
      connect(tunnel ? "rtmpt://127.0.0.1:" + tunnel[1] : "rtmp://127.0.0.1:" + String(l.data));
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(address:String):void {
    nc = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") {
        trace("connected");
        call();
      } else if (e.info.code == "NetConnection.Connect.Closed") {
        trace("closed");
        trace("done");
      } else {
        trace("status " + e.info.code);
      }
    });
    nc.connect(address + "/live");
  }

  private function callFromATimer():void {
    var t:Timer = new Timer(1, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      var asked:int = frames;
      nc.call("createStream", new Responder(function(id:*):void {
        if (frames == asked) timerWithinTheFrame++;
        if (++timerCalls < 5) {
          callFromATimer();
          return;
        }
        trace("answers to calls from a timer before the next frame: " + (timerWithinTheFrame > 0 ? "yes" : "no"));
        nc.close();
      }, function(info:*):void {
        trace("createStream failed " + info.code);
        nc.close();
      }));
    });
    t.start();
  }

  private function call():void {
    var asked:int = frames;
    nc.call("createStream", new Responder(function(id:*):void {
      answers.push(typeof(id) + " " + (id > 0));
      if (frames == asked) withinTheFrame++;
      if (answers.length < kCalls) {
        call();
        return;
      }
      trace("answers: " + answers.length + ", each " + answers[0] + ", all alike " +
            answers.every(function(a:*, i:int, all:Array):Boolean { return a == all[0]; }));
      trace("answers before the next frame: " + (withinTheFrame > 0 ? "yes" : "no"));
      callFromATimer();
    }, function(info:*):void {
      trace("createStream failed " + info.code);
      nc.close();
    }));
  }
}
}
