package {
import tevix.display.Sprite;
// The child movie the movie table's root loads twice.
public class MovieTableChild extends Sprite {
  public function MovieTableChild() {
    trace("child runs");
  }
}
}
