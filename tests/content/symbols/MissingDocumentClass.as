// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
// The root is bound to a class no block defines: the binding fails at the
// frame's pass with ReferenceError 1014, and none of the frame's entry
// scripts runs in frame 1; they run in frame 2, in tag order, before that
// frame's own block. The root stays a plain MovieClip.
public class MissingDocumentClass extends MovieClip {
  private static var entry:* = trace("the content block's entry script runs");
  public function MissingDocumentClass() {
    trace("constructed");
  }
}
}
