package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.MouseEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;
import tevix.text.engine.*;

// Text lines whose element mirrors its events to the stage: the stage's
// listeners come from two movies, and each hears a line's event only when
// its code may script the line. This application movie may script
// MirrorKid (remote, loaded over HTTP), which may not script it: a click
// on the kid's line (whose mirror is the stage this movie hands it)
// reaches both listeners, one on this movie's line only this movie's.
public class MirrorOwner extends Sprite {
  public function MirrorOwner() {
    stage.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void {
      if (e.eventPhase == 2 && e.target is TextLine) trace("owner heard the click on the " + TextLine(e.target).userData + " line");
    });
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      addChild(loader);
      // A listener of the kid's code on the stage, beside this movie's.
      stage.addEventListener(MouseEvent.CLICK, Object(loader.content).listener);
      Object(loader.content).clickOwnLine(stage);
      var line:TextLine = mirroredLine(stage);
      line.userData = "owner's";
      line.y = 60;
      addChild(line);
      trace("owner: clicking its line");
      line.dispatchEvent(new MouseEvent(MouseEvent.CLICK, true, false, 5, -5));
      trace("done");
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/MirrorKid.swf"));
  }

  private static function mirroredLine(mirror:Object):TextLine {
    var f:ElementFormat = new ElementFormat(new FontDescription("DejaVu Sans"), 20);
    return new TextBlock(new TextElement("mirrored", f, mirror as tevix.events.EventDispatcher)).createTextLine(null, 500);
  }
}
}
