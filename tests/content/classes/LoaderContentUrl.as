// qel: --frames 6
// A loaded movie's URL, as its loader's info and the movie itself report
// it, is the request's resolved against the loading movie's URL (its query
// and fragment kept), not the text the request gave.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

public class LoaderContentUrl extends Sprite {
  private static function shown(url:String, dir:String):String {
    if (url == null) return "null";
    return url.indexOf(dir) == 0 ? "DIR/" + url.substring(dir.length) : url;
  }
  private static function dirOf(url:String):String { return url.substring(0, url.lastIndexOf("/") + 1); }

  public function LoaderContentUrl() {
    if (stage == null) {
      // Loaded: what the movie itself sees while it is built.
      trace("  loaded movie sees " + shown(loaderInfo.url, dirOf(loaderInfo.loaderURL)));
      return;
    }
    var dir:String = dirOf(loaderInfo.url);
    trace("root url " + loaderInfo.url);
    var requests:Array = ["./LoaderContentUrl.swf?x=1", "LoaderContentUrl.swf", "sub/../LoaderContentUrl.swf#part"];
    var next:Function = function():void {
      if (requests.length == 0) return;
      var u:String = requests.shift();
      var l:Loader = new Loader();
      trace(u);
      l.load(new URLRequest(u));
      trace("  at load " + shown(l.contentLoaderInfo.url, dir));
      l.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
        trace("  at init " + shown(l.contentLoaderInfo.url, dir) + ", parameters x=" +
              l.contentLoaderInfo.parameters.x + " y=" + l.contentLoaderInfo.parameters.y);
        next();
      });
    };
    next();
  }
}
}
