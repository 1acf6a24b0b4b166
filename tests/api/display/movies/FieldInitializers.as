package {
import tevix.display.Loader;
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;

// Display objects made by the document class's field initializers, which
// run before its constructor reaches DisplayObject's: they get nodes of
// their own, and the document keeps the root movie's root.
public class FieldInitializers extends Sprite {
    private var first:Sprite = new Sprite();
    private var loader:Loader = new Loader();
    private var clip:MovieClip = new MovieClip();

    public function FieldInitializers() {
        trace("first parent " + first.parent + " loader parent " + loader.parent + " clip parent " + clip.parent);
        addChild(first);
        trace("first under the document " + (first.parent === this));
        var self:Sprite = this;
        addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
            trace("document on stage " + (parent === stage) + " root " + (root === self) +
                  " first on stage " + (first.stage === stage) + " loader stage " + loader.stage);
            trace("done");
        });
    }
}
}
