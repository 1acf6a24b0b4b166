// Loads "child.swf" by the file URL that "where.txt" holds, so that the
// child (StageOwnerChild) runs in the local-with-file sandbox while this
// movie is application content, the stage's owner; once the child is on the
// stage this movie checks what it may reach itself.
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

public class StageOwnerRoot extends Sprite {
    public function StageOwnerRoot() {
        var where:URLLoader = new URLLoader();
        where.addEventListener(Event.COMPLETE, function (e:Event):void {
            var l:Loader = new Loader();
            l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
                trace("root: child's parent is the loader " + (l.content.parent == l) + ", scaleMode " +
                      stage.scaleMode + ", stageWidth " + stage.stageWidth + ", quality " + stage.quality +
                      ", frameRate " + stage.frameRate + ", stage children " + stage.numChildren);
                trace("root: done");
            });
            addChild(l);
            l.load(new URLRequest(String(where.data).split("\n").join("")));
        });
        where.load(new URLRequest("where.txt"));
    }
}
}
