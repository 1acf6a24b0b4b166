package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Plays RtmfpSwitchPublisher's "switch" from its peer ID: its 100 data
// messages, sent between the sound, all arrive, in order, and the sound
// goes on arriving beside them.
public class RtmfpSwitchSubscriber extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;

  public function RtmfpSwitchSubscriber() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") lookup();
      else if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function lookup():void {
    nc.call("lookup", new Responder(function(id:*):void {
      if (id == null) { later(100, lookup); return; }
      play(String(id));
    }), "switchpub");
  }

  private function play(id:String):void {
    ns = new NetStream(nc, id);
    var got:int = 0, inOrder:Boolean = true, soundBefore:Number = -1, over:Boolean = false;
    var finish:Function = function(how:String):void {
      if (over) return;
      over = true;
      trace(how + " data messages: " + got + ", in order: " + inOrder + ", sound arrived beside them: " +
            (soundBefore >= 0 && ns.info.audioByteCount > soundBefore));
      ns.close();
      later(300, function():void { nc.close(); });
    };
    ns.client = {n: function(i:int):void {
      if (got == 0) soundBefore = ns.info.audioByteCount;
      inOrder = inOrder && i == got + 1;
      got++;
      if (got == 100) finish("all");
    }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetStream.Play.Start") trace("stream: " + e.info.code);
    });
    ns.play("switch");
    later(15000, function():void { finish("after 15 s"); });
  }
}
}
