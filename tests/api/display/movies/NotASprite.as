package {
import tevix.events.EventDispatcher;

// A document class that is no Sprite.
public class NotASprite extends EventDispatcher {
    public function NotASprite() { trace("must not be constructed"); }
}
}
