package {
import tevix.display.Sprite;
import tevix.system.Security;

// Remote content of localhost: lets its loader call it, and tries to read a
// property of the movie that loaded it.
public class AllowDomainGuest extends Sprite {
  public function AllowDomainGuest() { Security.allowDomain("*"); }
  public function retry(what:String):void {
    try {
      trace("guest: " + what + ": " + Object(parent.parent).secret);
    } catch (e:Error) {
      trace("guest: " + what + ": " + e.errorID);
    }
  }
}
}
