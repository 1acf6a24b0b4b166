// The document of a three-frame movie that LoaderTimeline loads: its
// timeline places a box and a clip of class LoaderTimelineKid (a class of
// this movie's own domain) on frame 1, a second box on frame 2 and removes
// the first on frame 3; its frame scripts trace what the timeline shows,
// and it stops on frame 3.
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;

public class LoaderTimelineChild extends MovieClip {
    public var box:DisplayObject;
    public var kid:LoaderTimelineKid;
    public var second:DisplayObject;

    public function LoaderTimelineChild() {
        trace("child: constructed at frame " + currentFrame + " of " + totalFrames + ", box " + (box != null) +
              ", kid " + (kid is LoaderTimelineKid));
        addFrameScript(0, shown, 1, shown, 2, last);
    }

    private function names():String {
        var out:Array = [];
        for (var i:int = 0; i < numChildren; i++) out.push(getChildAt(i).name);
        return out.join(",");
    }

    private function shown():void {
        trace("child: frame " + currentFrame + " shows " + names());
    }

    private function last():void {
        shown();
        stop();
        trace("child: stopped at " + currentFrame + ", parent is loader " + (parent != null && parent == loaderInfo.loader));
        trace("child: done");
    }
}
}

package {
import tevix.display.MovieClip;

public class LoaderTimelineKid extends MovieClip {
    public function LoaderTimelineKid() {
        trace("child kid: constructed, in its movie " + (parent is LoaderTimelineChild));
    }
}
}
