// movie: built
// qel: --frames 30
package {
import tevix.display.Sprite;
// The document class of the library (movies.cpp binds it there): it would
// trace were the library's code run.
public class ScriptLibrary extends Sprite {
  public function ScriptLibrary() { trace("the library's code ran"); }
}
}
package {
import tevix.display.Sprite;
// A script-VM movie whose first frame imports from a script-VM library
// beside it (the same block, its document class ScriptLibrary) before its
// own code: the frame waits for the library, which gives it nothing (such
// movies export no names) and none of whose code runs; then this
// document is built.
public class ScriptImports extends Sprite {
  public function ScriptImports() {
    trace("document built, on stage " + (stage != null));
    trace("done");
  }
}
}
