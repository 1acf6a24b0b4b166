package {
import tevix.events.EventDispatcher;

// A script dispatcher with a close of its own, counted.
public class Closable extends EventDispatcher {
  public static var closed:int = 0;
  public function close():void { closed++; }
}
}
