package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.net.GroupSpecifier;
import tevix.net.NetConnection;
import tevix.net.NetGroup;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Groups made on a connection to the rendezvous server while the system
// configuration file says "RTMFPP2PDisable=1": the constructor still
// checks its connection, but a group of any specifier raises no error,
// posts no connect status, and joins nothing (the server hears of no
// group). RtmfpPeerToPeerOn runs the same steps without the setting.
public class RtmfpPeerToPeerOff extends Sprite {
  private var nc:NetConnection;
  private var groups:Array = [];
  private var statuses:int = 0;

  public function RtmfpPeerToPeerOff() {
    tryIt("null connection", function():void { new NetGroup(null, "G:"); });
    tryIt("unconnected", function():void { new NetGroup(new NetConnection(), "G:"); });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("rtmfp-port.txt"));
  }

  private function tryIt(what:String, f:Function):void {
    try {
      f();
      trace(what + ": no error");
    } catch (e:Error) {
      trace(what + ": " + e.errorID);
    }
  }

  private function start(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var which:int = groups.indexOf(e.info.group);
      trace("connection: " + e.info.code + (which >= 0 ? " (group " + which + ")" : ""));
      if (e.info.group != null) statuses++;
      if (e.info.code == "NetConnection.Connect.Success") make();
    });
    nc.connect("rtmfp://127.0.0.1:" + port + "/app");
  }

  private function make():void {
    var spec:GroupSpecifier = new GroupSpecifier("switched");
    spec.postingEnabled = true;
    spec.serverChannelEnabled = true;
    var texts:Array = [spec.groupspecWithAuthorizations(), "X:not a group", null];
    for (var i:int = 0; i < texts.length; i++) {
      var n:int = i;
      tryIt("group " + n, function():void {
        var g:NetGroup = new NetGroup(nc, texts[n]);
        groups.push(g);
        g.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
          trace("group " + groups.indexOf(e.target) + ": " + e.info.code);
          statuses++;
        });
      });
    }
    var g0:NetGroup = groups[0];
    trace("post taken: " + (g0.post({hello: 1}) != null) + ", neighbours " + g0.neighborCount);
    later(2000, function():void {
      nc.call("groupJoins", new Responder(function(n:Number):void {
        trace("statuses " + statuses + ", groups the server heard of: " + n);
        for each (var g:NetGroup in groups) g.close();
        later(500, function():void {
          trace("statuses after close " + statuses);
          // A group the connection's close finds open is gone with it:
          // what is asked of it does nothing.
          var last:NetGroup = new NetGroup(nc, texts[0]);
          groups.push(last);
          nc.close();
          trace("after the connection closed: post " + last.post({hello: 2}) + ", neighbours " + last.neighborCount);
          trace("done");
        });
      }));
    });
  }

  private function later(ms:int, f:Function):void {
    var t:Timer = new Timer(ms, 1);
    t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { f(); });
    t.start();
  }
}
}
