package {
import tevix.display.Sprite;

// A movie of the configuration's preload list: its classes join the root
// content's domain before the root's own scripts run.
public class PreloadLib extends Sprite {
  public static var loadedBy:String = note();
  private static function note():String {
    trace("preload script ran");
    return "the preload movie";
  }
  public function PreloadLib() { trace("preload document constructed"); }
}
}
