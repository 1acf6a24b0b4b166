package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

// avc.flv (avc.mp4's H.264 and AAC in FLV) over HTTP into a Video, then the
// same bytes through appendBytes in pieces of every size: the pictures at
// chosen times are ffmpeg's decode of the frames due then.
public class H264Flv extends Sprite {
  private var port:String;
  private var ns:NetStream;
  private var video:Video;
  private var waitFor:String = null;
  private var then:Function = null;

  public function H264Flv() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function picture(label:String):void {
    var bd:BitmapData = new BitmapData(video.width, video.height, false, 0);
    bd.draw(video);
    var rows:Array = [];
    for (var y:int = 0; y < bd.height; y++) {
      var row:Array = [];
      for (var x:int = 0; x < bd.width; x++) {
        var hex:String = bd.getPixel(x, y).toString(16);
        row.push("000000".substr(hex.length) + hex);
      }
      rows.push(row.join(""));
    }
    trace("picture " + label + " " + ns.time + " " + bd.width + " " + bd.height + " " + rows.join(""));
  }

  private function on(code:String, f:Function):void { waitFor = code; then = f; }

  private function whenTime(t:Number, f:Function):void {
    var timer:Timer = new Timer(5);
    timer.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (ns.time >= t) { timer.stop(); f(); }
    });
    timer.start();
  }

  private function open():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var c:String = e.info.code;
      if (c == "NetStream.Buffer.Empty" || c == "NetStream.Buffer.Flush") return;
      trace("status " + c + " " + e.info.level);
      if (c == waitFor) { waitFor = null; var f:Function = then; then = null; f(); }
    });
    video.attachNetStream(ns);
  }

  private function start():void {
    video = new Video(128, 96);
    addChild(video);
    open();
    on("NetStream.Buffer.Full", function():void {
      whenTime(0.7, function():void {
        picture("progressive");
        whenTime(2.3, function():void {
          picture("progressive");
          trace("codecs " + ns.audioCodec + " " + ns.videoCodec);
          ns.close();
          appended();
        });
      });
    });
    ns.play("http://127.0.0.1:" + port + "/avc.flv");
  }

  private function appended():void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      var file:ByteArray = l.data;
      open();
      ns.play(null);
      ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
      var at:uint = 0, size:uint = 1;
      while (at < file.length) {
        var piece:ByteArray = new ByteArray();
        var n:uint = Math.min(size, file.length - at);
        piece.writeBytes(file, at, n);
        ns.appendBytes(piece);
        at += n;
        size = size * 3 % 5003 + 1;
      }
      on("NetStream.Buffer.Full", function():void {
        whenTime(1.5, function():void {
          picture("appended");
          ns.close();
          trace("done");
        });
      });
    });
    l.load(new URLRequest("avc.flv"));
  }
}
}
