package {
import tevix.display.Sprite;
import tevix.system.Security;
import tevix.system.svcommand;

// Remote code loaded by HostCommandOwner: the always-allowed commands are
// spelled exactly ("Quit" is not "quit"); any other command is refused with
// SecurityError 2149.
public class HostCommandKid extends Sprite {
  public function HostCommandKid() {
    trace("kid: sandbox " + Security.sandboxType);
    for each (var c:String in ["quit", "allowscale", "exec", "fullscreen", "trapAllKeys", "Quit", "showmenu",
                               "noSuchCommand"])
      attempt("kid", c, c == "allowscale" ? "true" : "false");
  }

  private static function attempt(who:String, command:String, args:String):void {
    try {
      svcommand(command, args);
      trace(who + ": " + command + " sent");
    } catch (e:SecurityError) {
      trace(who + ": " + command + " " + e.name + " " + e.errorID);
    }
  }
}
}
