package {
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// Two members of a group that the server feeds with the stream "feed",
// both without message 7. The server tells this one it holds 7; its
// neighbour (RtmfpServerFeedPairB) lacks it too, so this member asks the
// server for it. The other hears of 7 only from this member and fetches it
// from there. Both get the messages whole and in order.
public class RtmfpServerFeedPair extends RtmfpServerFeed {
  override protected function neighbours():int { return 1; }
  override protected function groupName():String { return "feed pair "; }
  // Whether fragments came from neighbours depends on which copy of each
  // comes first; what the server was asked for does not.
  override protected function arrived():void { report(0); }
  // Each stays until the other has its messages too (the other may still
  // be fetching from this one).
  private var mine:Boolean = false;
  private var theirs:Boolean = false;
  override protected function finish():void {
    mine = true;
    group.post({finished: nc.nearID});
    if (theirs) end();
  }
  override protected function posted(message:Object):void {
    if (message.finished == null || theirs) return;
    theirs = true;
    if (mine) end();
  }
  // The last post must leave before the player ends.
  private function end():void {
    var t:Timer = new Timer(3000, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace("done"); });
    t.start();
  }
  override protected function shown(report:String):String {
    return report == "waiting" ? report : report.substring(0, report.indexOf(";"));
  }
}
}
