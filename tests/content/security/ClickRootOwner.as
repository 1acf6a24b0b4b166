package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.MouseEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie that hangs ClickRootKid twice on the stage: loaded
// from beside it (its own sandbox) at y 0 and from the HTTP server (remote
// code) at y 100, and from there once more at y 200, this time a kid that
// allows every domain. The input clicks each kid's root drawing and its box,
// then this movie's own end marker. A loaded movie's root is never the
// target of a click on its own drawing: the loader holding it is, so the
// kid's root does not hear it. A click on the box is the box's, and its
// path runs up to this movie only from the kid of its own sandbox: a
// remote kid's allowDomain does not let its code script this movie back.
public class ClickRootOwner extends Sprite {
  private var local:Loader = new Loader();
  private var remote:Loader = new Loader();
  private var allowing:Loader = new Loader();

  public function ClickRootOwner() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
    local.name = "local loader";
    remote.name = "remote loader";
    remote.y = 100;
    allowing.name = "allowing loader";
    allowing.y = 200;
    listen(local);
    listen(remote);
    listen(allowing);
    addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
      trace("owner: root hears mouseDown of " + e.target.name + " phase " + e.eventPhase);
    });
  }

  private function listen(l:Loader):void {
    l.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
      trace("owner: " + l.name + " hears mouseDown of " + e.target.name + " phase " + e.eventPhase +
            " at " + e.localX + "," + e.localY);
    });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
  }

  private function load(port:String):void {
    addChild(local);
    addChild(remote);
    addChild(allowing);
    local.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: local kid loaded");
      remote.load(new URLRequest("http://127.0.0.1:" + port + "/ClickRootKid.swf"));
    });
    remote.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: remote kid loaded");
      allowing.load(new URLRequest("http://127.0.0.1:" + port + "/ClickRootKid.swf?allow"));
    });
    allowing.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: allowing kid loaded");
      var end:Sprite = new Sprite();
      end.name = "end";
      end.graphics.beginFill(0xff0000);
      end.graphics.drawRect(300, 300, 20, 20);
      end.graphics.endFill();
      addChild(end);
      end.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void { trace("done"); });
    });
    local.load(new URLRequest("ClickRootKid.swf"));
  }
}
}
