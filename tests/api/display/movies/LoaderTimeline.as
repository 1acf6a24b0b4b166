// Loads "child.swf" (a movie with a timeline of its own) from the working
// folder into a Loader moved to (100, 50): the child's frames play under the
// loader, its frame scripts run and what its timeline places draws there.
package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

public class LoaderTimeline extends Sprite {
    public function LoaderTimeline() {
        var l:Loader = new Loader();
        l.x = 100;
        l.y = 50;
        addChild(l);
        l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
            var c:MovieClip = l.content as MovieClip;
            trace("parent: init, content at frame " + c.currentFrame + " of " + c.totalFrames + ", children " + c.numChildren +
                  ", on stage " + (c.stage == stage));
        });
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void { trace("parent: complete"); });
        l.load(new URLRequest("child.swf"));
    }
}
}
