// qel: --frames 8
// with: PathCubicProbe.as
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
// A movie of SWF 13 draws the cubics of its paths (PathCubicProbe shows
// what is drawn); the SWF 12 movie it loads beside itself, in a domain of
// its own (so that its code is its own, not this movie's classes of the
// same names), still passes them over, in its code's objects and on its
// root, whose width stays the triangle's 16 pixels.
public class PathCubicVersion13 extends Sprite {
  public function PathCubicVersion13() {
    PathCubicProbe.run("swf 13", this);
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("loaded swf " + l.contentLoaderInfo.swfVersion + ": root " + l.content.width + " x " + l.content.height);
    });
    l.load(new URLRequest("PathCubicVersion12.swf"), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
