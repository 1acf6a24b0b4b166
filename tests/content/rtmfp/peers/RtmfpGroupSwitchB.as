// qel: --mic tone:660
package {
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Microphone;
import tevix.utils.Timer;

// The other member of RtmfpGroupSwitch's group: it plays "a" on its
// stream, and once five messages came it publishes "b" on the same stream
// (the play is closed first), posts, and sends a numbered data message
// every 100 ms; it ends once the first member got five of them.
public class RtmfpGroupSwitchB extends RtmfpGroupSwitch {
  private var sender:Timer;
  private var sent:int = 0;
  private var got:int = 0;

  public function RtmfpGroupSwitchB() { super(); }

  override protected function started():void { ns.play("a"); }

  override protected function groupStatus(e:NetStatusEvent):void {
    if (e.info.code == "NetGroup.Posting.Notify" && e.info.message == "got b") {
      sender.stop();
      trace("done");
    }
  }

  override protected function chunk(i:int, from:String):void {
    if (from != "a" || ++got != 5) return;
    var before:Number = ns.info.byteCount;
    var mic:Microphone = Microphone.getMicrophone();
    if (mic != null) {
      mic.rate = 22;
      ns.attachAudio(mic);
    }
    ns.publish("b");
    trace("five messages of a; a publish while playing starts the counts again: " +
          (before > 1000 && ns.info.byteCount < 1000) + ", forgets what played: " + ns.info.resourceName);
    group.post("b published");
    sender = new Timer(100);
    sender.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { ns.send("onChunk", ++sent, "b"); });
    sender.start();
  }
}
}
