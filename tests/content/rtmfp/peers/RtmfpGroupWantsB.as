package {
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// The other member of RtmfpGroupWants (see there).
public class RtmfpGroupWantsB extends RtmfpGroupWants {
  private var got:Array = [];
  private var again:Boolean = false;

  override protected function status(info:Object):void {
    if (info.code == "NetGroup.Neighbor.Connect") {
      group.addHaveObjects(5, 5);
      group.addWantObjects(0, 9);
    } else if (info.code == "NetGroup.Replication.Fetch.Result") {
      got.push(info.index + (info.object == "object " + info.index ? "" : "?"));
      if (!again && got.length == 10) {
        got.sort(Array.NUMERIC);
        trace("got " + got.join(" "));
        again = true;
        group.addHaveObjects(0, 9);
        group.addWantObjects(3, 3);
      } else if (again) {
        trace("then got " + got.slice(10).join(" "));
        group.post("finished");
        var t:Timer = new Timer(2000, 1);
        t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
        t.start();
      }
    }
  }
}
}
