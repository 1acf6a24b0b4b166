package {
import tevix.display.Sprite;

// The least a movie can be: a document class that does nothing.
public class Empty extends Sprite {
    public function Empty() {}
}
}
