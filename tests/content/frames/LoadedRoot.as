// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
public class LoadedChild extends MovieClip {
  public function LoadedChild() { trace("child built: name " + name + ", root is this " + (root == this)); }
}
}
package {
import tevix.utils.ByteArray;
public class ChildBytes extends ByteArray {}
}
package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.events.Event;
// The root of a script movie is named "root" and the player's next root
// number, the loaded movies' too (in the order their timelines start), and
// no parent takes it as a property. A clip made by script has no labels:
// a goto to one is refused as the document's would be.
public class LoadedRoot extends MovieClip {
  public function LoadedRoot() {
    trace("document name " + name);
    for each (var which:String in ["first", "second"]) load(which);
    var clip:MovieClip = new MovieClip();
    try { clip.gotoAndStop("nowhere"); trace("script clip: no error"); } catch (e:Error) { trace("script clip: " + e.errorID); }
  }
  private function load(which:String):void {
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.INIT, function(e:Event):void {
      trace(which + " loaded: content " + l.content.name + ", loader " + l.name + ", property " + l.hasOwnProperty(l.content.name));
    });
    l.loadBytes(new ChildBytes());
    addChild(l);
  }
}
}
