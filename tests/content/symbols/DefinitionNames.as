package demo.inner {
public class Helper {
  public function Helper() {}
}
}
package demo.inner {
public function helperFunction():int { return 1; }
}
package {
import tevix.display.Sprite;
import tevix.system.ApplicationDomain;
// The definitions of a domain are its own code's: the movie's classes and
// functions as "uri::name" (bare in the public package), none of the
// runtime's; a domain no code was loaded into has none.
public class DefinitionNames extends Sprite {
  public function DefinitionNames() {
    var names:Vector.<String> = ApplicationDomain.currentDomain.getQualifiedDefinitionNames();
    trace("a vector of strings: " + (names is Vector.<String>));
    var sorted:Array = [];
    for each (var n:String in names) sorted.push(n);
    sorted.sort();
    trace("own: " + sorted.join(", "));
    trace("runtime classes listed: " + (names.indexOf("tevix.display::Sprite") >= 0 || names.indexOf("Object") >= 0));
    var empty:Vector.<String> = new ApplicationDomain().getQualifiedDefinitionNames();
    // No load has bound it to code yet.
    trace("new domain: " + empty);
  }
}
}
