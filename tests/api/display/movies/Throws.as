package {
import tevix.display.MovieClip;

// A document class whose constructor throws.
public class Throws extends MovieClip {
    public function Throws() {
        trace("constructing");
        throw new ArgumentError("constructor failed");
    }
}
}
