package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamPlayOptions;
import tevix.net.NetStreamPlayTransitions;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// What a playing stream asks of the server: receiveAudio, receiveVideo and
// receiveVideoFPS go as stream commands (in AMF0 messages, or type 17 with a
// leading zero byte on an AMF3 connection), those made before the server
// gave the stream its id wait for it and keep their order; a stream of a
// connection made to null asks nobody. The details of the server's
// "NetStream.Play.Start" and "NetStream.Play.Transition" name the resource
// the stream plays. The application peer logs what
// reached it on streams.
public class AppPeerStreamCommands extends Sprite {
  private var port:String;
  private var steps:Array;

  public function AppPeerStreamCommands() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      steps = [function():void { run(0); }, function():void { run(3); }, nullConnection];
      nextStep();
    });
    l.load(new URLRequest("rtmp-port.txt"));
  }

  private function nextStep():void {
    if (steps.length == 0) { trace("done"); return; }
    steps.shift()();
  }

  private function run(encoding:uint):void {
    trace("AMF" + encoding + ":");
    var nc:NetConnection = new NetConnection();
    nc.objectEncoding = encoding;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code != "NetConnection.Connect.Success") return;
      var ns:NetStream = new NetStream(nc);
      // Before the stream has its id.
      ns.receiveAudio(false);
      ns.play("clip");
      ns.receiveVideo(true);
      ns.addEventListener(NetStatusEvent.NET_STATUS, function(s:NetStatusEvent):void {
        trace("  stream status " + s.info.code + " resourceName " + ns.info.resourceName);
        if (s.info.code == "NetStream.Play.Start") {
          ns.receiveVideo(false);
          ns.receiveVideoFPS(12.5);
          ns.receiveAudio(true);
          // The server answers a switch with the name it now plays.
          var o:NetStreamPlayOptions = new NetStreamPlayOptions();
          o.streamName = "clip2";
          o.transition = NetStreamPlayTransitions.SWITCH;
          o.offset = 5;
          ns.play2(o);
          return;
        }
        if (s.info.code != "NetStream.Play.Transition") return;
        nc.call("streamLog", new Responder(function(log:String):void {
          for each (var line:String in log.split("\n")) trace("  " + line);
          nc.close();
          nextStep();
        }));
      });
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/streams");
  }

  private function nullConnection():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.receiveAudio(false);
    ns.receiveVideo(false);
    ns.receiveVideoFPS(5);
    trace("null connection: nothing asked, nothing thrown");
    nextStep();
  }
}
}
