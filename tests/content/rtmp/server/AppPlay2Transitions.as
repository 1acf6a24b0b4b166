package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.events.TimerEvent;
import tevix.utils.Timer;

// play2 on a server stream, one case a row: "reset" and "append" become
// plays (start and length in milliseconds, the options' -2 and -1 seconds
// too where not given, "append" with reset false), "stop" (in any case)
// becomes a play of false,
// "switch" to an offset not past the stream time fails at once without the
// server, a negative switch offset becomes the stream time plus what is
// buffered, "resume" with nothing buffered plays afresh, other transitions go
// to the server as "play2" with every member and dynamic property of the
// options (the script's options object is left as it was); "stop" needs no
// name, other options without a name do nothing. A publishing stream that plays stops publishing first;
// what it sends reaches the server only while it publishes.
// The application peer logs what reached it on streams.
public class AppPlay2Transitions extends Sprite {
  private var nc:NetConnection;
  private var ns:NetStream;
  private var statuses:Array = [];
  private var url:String;

  public function AppPlay2Transitions() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function connect(port:String):void {
    nc = new NetConnection();
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      ns = new NetStream(nc);
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        var line:String = s.info.code + " " + s.info.level;
        if (s.info.description) line += " (" + s.info.description + ")";
        statuses.push(line);
        if (s.info.code == "NetStream.Play.Start" && statuses.length == 1) cases();
      });
      ns.play("clip");
    });
    url = "rtmp://127.0.0.1:" + port + "/streams";
    nc.connect(url);
  }

  private static function options(fields:Object):NetStreamPlayOptions {
    var o:NetStreamPlayOptions = new NetStreamPlayOptions();
    for (var k:String in fields) o[k] = fields[k];
    return o;
  }

  private function cases():void {
    var table:Array = [
      {streamName: "a", transition: "append", start: 5},
      {streamName: "b", len: 10},
      {streamName: "c", transition: "reset", start: 3},
      {streamName: "d", transition: "switch", offset: 0},
      {streamName: "e", transition: "switch", offset: 8},
      {streamName: "f", transition: "switch", offset: -1},
      {streamName: "g", transition: "swap", extra: "x"},
      {streamName: "h", transition: "resume"},
      {streamName: "i", transition: "appendAndWait", len: 2.5},
      {streamName: "j", transition: "STOP"},
      {transition: "stop"},
      {transition: "append"},
      {streamName: "k"}
    ];
    for each (var fields:Object in table) {
      var o:NetStreamPlayOptions = options(fields);
      ns.play2(o);
      if (fields.streamName == "f") trace("the options' own offset after the switch: " + o.offset);
    }
    publishThenPlay(nc, function():void {
      for each (var line:String in statuses) trace("status " + line);
      var old:NetConnection = new NetConnection();
      old.objectEncoding = 0;
      old.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
        if (e.info.code != "NetConnection.Connect.Success") return;
        trace("AMF0 connection:");
        publishThenPlay(old, playAfresh);
      });
      old.connect(url);
    });
  }

  // A play while the stream plays: the peer sends five seconds of sound
  // right behind its Play.Start of "switching"; what comes of it after the
  // new play is dropped until the peer starts "clip", which sends nothing
  // (what arrives counts as received all the same).
  private function playAfresh():void {
    var c:NetConnection = new NetConnection();
    c.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code == "NetConnection.Connect.Success") playAfreshOn(c);
    });
    c.connect(url);
  }

  private function playAfreshOn(c:NetConnection):void {
    var s:NetStream = new NetStream(c);
    var starts:int = 0;
    s.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetStream.Play.Start") return;
      if (++starts == 1) {
        s.play("clip");
        return;
      }
      var t:Timer = new Timer(300, 1);
      t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void {
        // It arrived (and counts in the bytes received) but is not buffered
        // or played.
        trace("sound of the old stream in the new play: " + (s.info.audioBufferByteLength > 0 || s.time > 0) +
              ", received " + (s.info.audioByteCount > 0));
        c.close();
        trace("done");
      });
      t.start();
    });
    s.play("switching");
  }

  // A stream that publishes, then plays; its data goes only while it
  // publishes (what it sends before the server gave it its id waits), as
  // type 15 on an AMF3 connection and 18 on an AMF0 one. Then the log.
  private function publishThenPlay(c:NetConnection, then:Function):void {
    var pub:NetStream = new NetStream(c);
    pub.send("notPublishing", 1);
    pub.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
      if (s.info.code != "NetStream.Publish.Start") return;
      pub.send("handler", 5);
      pub.play("after");
      pub.send("playing", 2);
      c.call("streamLog", new Responder(function(log:String):void {
        for each (var line:String in log.split("\n")) trace("  " + line);
        c.close();
        then();
      }));
    });
    pub.publish("pub");
    pub.send("@setDataFrame", "onMetaData", {width: 320});
  }
}
}
