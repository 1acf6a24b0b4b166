package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.media.Camera;
import tevix.media.Video;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

// Run with --camera pattern --camera-access ask: a camera is muted until it
// is first attached. The application movie's camera, once attached, is
// allowed, and a second lookup of this movie gets that camera (not muted).
// CameraKid, loaded from the HTTP server, is of another security domain: its
// lookup of the same device gets a camera of its own, muted until the kid
// attaches it.
public class CameraOwner extends Sprite {
  private var cam:Camera;
  private var port:String;

  public function CameraOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function start():void {
    cam = Camera.getCamera();
    trace("owner: lookup muted " + cam.muted);
    cam.addEventListener(StatusEvent.STATUS, function(e:StatusEvent):void {
      trace("owner: status " + e.code + ", second lookup muted " + Camera.getCamera().muted);
      loadKid();
    });
    var v:Video = new Video(160, 120);
    v.attachCamera(cam);
    addChild(v);
  }

  private function loadKid():void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var t:Timer = new Timer(500, 1);
      t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
        trace("owner: lookup muted " + Camera.getCamera().muted);
        trace("done");
      });
      t.start();
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/CameraKid.swf"));
  }
}
}
