package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// Loads clip.flv as bytes and feeds it to a stream through appendBytes in
// pieces of random sizes (the first ones a byte each): it plays as the file
// does, its sound the same as ffmpeg's decode of the file.
public class AppendPlay extends Sprite {
  private var ns:NetStream;
  private var seekPoints:Array = [];
  private var seed:uint = 12345;

  public function AppendPlay() {
    trace("wav clip.flv");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function random(n:uint):uint {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    return seed % n;
  }

  private function load(port:String):void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(l.data as ByteArray); });
    l.load(new URLRequest("http://127.0.0.1:" + port + "/clip.flv"));
  }

  private function start(file:ByteArray):void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    try {
      ns.appendBytes(file);
    } catch (e:TypeError) {
      trace("appendBytes before play(null): " + e.errorID);
    }
    ns.client = {
      onMetaData: function(m:Object):void { trace("onMetaData duration " + m.duration + " at the start " + (ns.time < 0.1)); },
      onSeekPoint: function(time:Number, position:Number):void { seekPoints.push(time); }
    };
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code + " " + e.info.level);
      if (e.info.code == "NetStream.Buffer.Empty") {
        trace("time at the end near the duration " + (Math.abs(ns.time - 4) < 0.2));
        trace("seek points at the key frames, a second apart: " + seekPoints.join(" "));
        trace("done");
      }
    });
    ns.play(null);
    try {
      ns.appendBytesAction("rewind");
    } catch (e:TypeError) {
      trace("appendBytesAction with another name: " + e.errorID);
    }
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    var at:uint = 0;
    var pieces:int = 0;
    while (at < file.length) {
      var n:uint = at < 400 ? 1 : 1 + random(6000);
      if (at + n > file.length) n = file.length - at;
      var piece:ByteArray = new ByteArray();
      piece.writeBytes(file, at, n);
      // The position of the bytes given does not matter: all of them count.
      piece.position = piece.length;
      ns.appendBytes(piece);
      at += n;
      pieces++;
    }
    trace("appended in more than 400 pieces " + (pieces > 400));
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
  }
}
}
