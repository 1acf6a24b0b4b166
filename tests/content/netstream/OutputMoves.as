package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.media.StageVideo;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// A progressive play whose output changes while it plays (clip.flv's
// Sorenson pictures, then avc.flv's H.264): moved onto the stage's video
// plane, back onto a new Video, onto a Video under another parent, and back
// to the first. At every change the play goes on as it
// was: the new output has the picture at once, the time neither stands nor
// goes back, no notice comes, nothing more is asked of the server (the
// bytes stay those of the one download) and the pictures keep decoding.
public class OutputMoves extends Sprite {
  private static const GROUND:uint = 0x123456;
  private var ns:NetStream;
  private var frames:int = 0;
  private var last:Number = -1;
  private var stood:int = 0;
  private var back:int = 0;
  private var notices:Array = [];
  private var t5:Number = 0;
  private var port:String;

  public function OutputMoves() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      start("clip.flv", function():void { start("avc.flv", function():void { trace("done"); }); });
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private static function shows(v:Video):Boolean {
    var b:BitmapData = new BitmapData(160, 120, false, GROUND);
    b.draw(v);
    return b.getPixel(80, 60) != GROUND;
  }

  private function start(file:String, then:Function):void {
    trace(file);
    frames = 0;
    last = -1;
    stood = 0;
    back = 0;
    notices = [];
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {};
    while (numChildren > 0) removeChildAt(0);
    var first:Video = new Video(160, 120);
    addChild(first);
    first.attachNetStream(ns);
    var plane:StageVideo = stage.stageVideos.length > 0 ? stage.stageVideos[0] : null;
    var holder:Sprite = new Sprite();
    holder.x = 170;
    addChild(holder);
    var second:Video = new Video(160, 120);
    var third:Video = new Video(160, 120);
    var full:Boolean = false;
    var bytes:Number = 0;
    var decoded:int = 0;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (full) notices.push(e.info.code);
      if (e.info.code != "NetStream.Buffer.Full" || full) return;
      full = true;
      addEventListener(Event.ENTER_FRAME, function frame(e:Event):void {
        frames++;
        var t:Number = ns.time;
        if (last >= 0 && t < last) back++;
        if (last >= 0 && t == last) stood++;
        last = t;
        if (frames == 5) {
          bytes = ns.bytesLoaded;
          t5 = t;
          decoded = ns.decodedFrames;
          trace("playing: a picture " + shows(first) + ", loaded " + (bytes == ns.bytesTotal));
          if (plane) plane.attachNetStream(ns);
          trace("on the plane: size " + (plane ? plane.videoWidth + "x" + plane.videoHeight : "no plane"));
        } else if (frames == 12) {
          addChild(second);
          second.x = 0;
          second.attachNetStream(ns);
          trace("back on a new Video: a picture at once " + shows(second) + ", width " + second.videoWidth);
        } else if (frames == 19) {
          holder.addChild(third);
          third.attachNetStream(ns);
          trace("a Video under another parent: a picture at once " + shows(third) + ", width " + third.videoWidth);
        } else if (frames == 26) {
          first.attachNetStream(ns);
          trace("the first Video again: a picture at once " + shows(first));
        } else if (frames == 33) {
          removeEventListener(Event.ENTER_FRAME, frame);
          // 28 frames of the stage's rate went by: the stream's time moved as much.
          var moved:Number = t - t5;
          var due:Number = 28 / stage.frameRate;
          trace("time stood " + stood + " frames, went back " + back + ", moved with the frames " +
                (Math.abs(moved - due) < 0.05));
          trace("notices " + (notices.length ? notices.join(",") : "none"));
          trace("the one download " + (ns.bytesLoaded == bytes) + ", pictures decoded on " + (ns.decodedFrames > decoded + 10));
          if (plane) plane.attachNetStream(null);
          ns.close();
          then();
        }
      });
    });
    ns.play("http://127.0.0.1:" + port + "/" + file);
  }
}
}
