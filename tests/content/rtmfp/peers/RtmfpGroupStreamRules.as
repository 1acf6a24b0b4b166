package {
import tevix.display.Sprite;
import tevix.events.NetStatusEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetStream;

// Multicast streams on one serverless member: a specifier that cannot be
// joined, a group whose specifier does not enable multicast, names the
// publish refuses, a publish password (publishing needs its
// authorization), the settings' conversions (seconds, negative values,
// the largest duration, the shortest window a published stream takes),
// unpublishing, and the statistics with and without a stream.
public class RtmfpGroupStreamRules extends Sprite {
  private var nc:NetConnection;
  private var bad:NetStream, plain:NetStream, live:NetStream;
  private var statuses:int = 0;

  public function RtmfpGroupStreamRules() {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, connectionStatus);
    nc.connect("rtmfp:");
  }

  private function watch(s:NetStream, name:String):NetStream {
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace(name + ": " + e.info.code + " " + e.info.level + (e.info.description ? " " + e.info.description : ""));
    });
    return s;
  }

  private function connectionStatus(e:NetStatusEvent):void {
    var which:String = e.info.stream == null ? "" : e.info.stream == bad ? " (bad)" :
                       e.info.stream == plain ? " (plain)" : e.info.stream == live ? " (live)" : " (another)";
    trace("connection: " + e.info.code + " " + e.info.level + which);
    if (e.info.code == "NetConnection.Connect.Success") {
      steps();
    } else if (which != "" && which != " (another)" && ++statuses == 3) {
      live.close();
      trace("closed: info " + live.multicastInfo + ", window " + live.multicastWindowDuration);
      trace("done");
    }
  }

  private function steps():void {
    bad = watch(new NetStream(nc, "G:zz"), "bad");
    bad.publish("x");
    bad.play("x");
    trace("bad: window " + bad.multicastWindowDuration + ", info " + bad.multicastInfo);

    var p:GroupSpecifier = new GroupSpecifier("no multicast");
    p.postingEnabled = true;
    plain = watch(new NetStream(nc, p.groupspecWithAuthorizations()), "plain");
    plain.publish("x");
    plain.play("x");
    trace("plain: info " + plain.multicastInfo);

    var locked:GroupSpecifier = new GroupSpecifier("publish password");
    locked.multicastEnabled = true;
    locked.setPublishPassword("publisher", "salt");
    watch(new NetStream(nc, locked.groupspecWithoutAuthorizations()), "without the password").publish("x");
    watch(new NetStream(nc, locked.groupspecWithoutAuthorizations() +
                            GroupSpecifier.encodePublishAuthorization("guess")), "a wrong password").publish("x");
    var allowed:NetStream = watch(new NetStream(nc, locked.groupspecWithAuthorizations()), "with the password");
    allowed.publish("x");
    allowed.close();

    var m:GroupSpecifier = new GroupSpecifier("multicast rules");
    m.multicastEnabled = true;
    live = watch(new NetStream(nc, m.groupspecWithAuthorizations()), "live");
    var cases:Array = [
      ["multicastWindowDuration", -3], ["multicastWindowDuration", 5000000], ["multicastWindowDuration", 0.01],
      ["multicastPushNeighborLimit", -1], ["multicastPushNeighborLimit", 7.9],
      ["multicastRelayMarginDuration", 3], ["multicastAvailabilityUpdatePeriod", 0.25],
      ["multicastFetchPeriod", 1.5], ["multicastAvailabilitySendToAll", true]];
    for each (var c:Array in cases) {
      live[c[0]] = c[1];
      trace(c[0] + " = " + c[1] + ": " + live[c[0]]);
    }
    trace("before publishing: info " + live.multicastInfo);
    live.publish("");
    live.publish("live");
    trace("published: window " + live.multicastWindowDuration + ", info " + (live.multicastInfo != null) +
          ", pushed " + live.multicastInfo.fragmentsPushedToPeers);
    live.send("onNothing", 1);
    live.multicastWindowDuration = 2;
    trace("window while publishing: " + live.multicastWindowDuration);
    live.publish(null);
    live.publish(null);
    trace("unpublished: info " + live.multicastInfo);
    live.play("other");
    trace("playing a name not published: info " + live.multicastInfo);
  }
}
}
