package {
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.NetGroup;
import tevix.utils.Timer;

// The other member of RtmfpGroupHandles: it joins with the password and
// posts once it heard the other's first post ("from first"; the other's
// second accepted post is "from more", its unauthorized one never comes).
public class RtmfpGroupHandlesB extends RtmfpGroupHandles {
  private var got:Array = [];
  override protected function joined():void {
    first = new NetGroup(nc, specifier().groupspecWithAuthorizations());
    watch(first, "first");
  }
  override protected function neighbour(name:String):void {}
  override protected function posted(name:String, message:String):void {
    got.push(message);
    if (message == "from first") first.post("from the other member");
    if (got.length == 2) {
      trace("heard: " + got.sort().join(", "));
      // Its own post goes out before the end.
      var t:Timer = new Timer(3000, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { nc.close(); });
      t.start();
    }
  }
}
}
