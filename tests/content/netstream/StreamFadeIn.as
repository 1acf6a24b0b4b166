package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;

// A stream's sound fades in wherever it begins: at the play's start, when
// it is resumed after a pause, and after a seek. fade.flv is raw 16-bit
// sound (noise, made by ffmpeg), so the runner can hold
// the mix to ffmpeg's decode sample for sample ("fades" line): each start's
// first buffer of 1024 frames ramps from 0 to full level, and between the
// starts the mix is the file's own samples.
public class StreamFadeIn extends Sprite {
  private var ns:NetStream;
  private var step:int = 0;
  private var wait:int = 0;
  private var notices:Array = [];

  public function StreamFadeIn() {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void {}};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code.indexOf("Buffer") < 0 && notices.indexOf(code) < 0) notices.push(code);
    });
    ns.play("fade.flv");
    addEventListener(Event.ENTER_FRAME, tick);
  }

  private function tick(e:Event):void {
    if (step == 0 && ns.time >= 1) {
      ns.pause();
      step = 1;
    } else if (step == 1 && ++wait >= 8) {
      ns.resume();
      step = 2;
    } else if (step == 2 && ns.time >= 2) {
      ns.seek(0.5);
      step = 3;
    } else if (step == 3 && ns.time >= 0.5 && ns.time < 1.5) {
      step = 4;
    } else if (step == 4 && ns.time >= 1.5) {
      ns.close();
      removeEventListener(Event.ENTER_FRAME, tick);
      trace(notices.join(" "));
      trace("fades fade.flv");
      trace("done");
    }
  }
}
}
