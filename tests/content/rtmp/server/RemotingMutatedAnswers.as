package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.registerClassAlias;
import tevix.utils.setTimeout;

// Damaged remoting answers, each made from a seed by the gateway: whatever
// they hold, they end in results, statuses or nothing, never a crash or a
// hang, and the movie runs on to its end. (The typed class is dynamic: a
// damaged member name is stored, not reported.)
public class RemotingMutatedAnswers extends Sprite {
  private static const kAnswers:int = 300;
  
  public function RemotingMutatedAnswers() {
    registerClassAlias("remote.Point", MutatedPoint);
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      run("http://127.0.0.1:" + String(l.data) + "/mutated/", 0);
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  // Ten connections at a time, the next ten a little later.
  private function run(base:String, first:int):void {
    if (first >= kAnswers) {
      trace("answers sent " + kAnswers);
      // The last answers are read before the movie ends.
      setTimeout(function():void { trace("done"); }, 1000);
      return;
    }
    for (var seed:int = first; seed < first + 10; seed++) {
      var nc:NetConnection = new NetConnection();
      nc.objectEncoding = 0;
      nc.client = {serverNote: function(v:*):void {}};
      nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {});
      nc.connect(base + seed);
      var r:Responder = new Responder(function(v:*):void {}, function(v:*):void {});
      nc.call("one", r, seed);
      nc.call("two", r, [seed], {n: seed});
    }
    setTimeout(run, 20, base, first + 10);
  }
}
}

dynamic class MutatedPoint {
  public var x:Number;
  public var y:Number;
}
