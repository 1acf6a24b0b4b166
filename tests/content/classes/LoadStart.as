// What a loader's info tells before anything arrived, as LoadStart9 and
// LoadStart13 see it, and the events of a load whose local file is missing
// (it never opens: 2035).
package {
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.net.URLRequest;

public class LoadStart {
  private static function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public static function report(root:Sprite):void {
    trace("version " + root.loaderInfo.swfVersion);
    var l:Loader = new Loader();
    var info:LoaderInfo = l.contentLoaderInfo;
    row("loaderURL is the loading movie's", function():* { return info.loaderURL == root.loaderInfo.url; });
    row("url", function():* { return info.url; });
    row("loader", function():* { return info.loader === l; });
    row("content", function():* { return info.content; });
    row("width", function():* { return info.width; });

    var missing:Loader = new Loader();
    var mi:LoaderInfo = missing.contentLoaderInfo;
    mi.addEventListener(Event.OPEN, function(e:Event):void { trace("missing: open"); });
    mi.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void { trace("missing: httpStatus " + e.status); });
    mi.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("missing: ioError " + e.errorID); });
    missing.load(new URLRequest("nothere.swf"));
  }
}
}
