// Loaded by LoaderThrowing: its document constructor throws.
package {
import tevix.display.MovieClip;

public class LoaderThrowingChild extends MovieClip {
    public function LoaderThrowingChild() {
        throw new Error("child refuses", 42);
    }
}
}
