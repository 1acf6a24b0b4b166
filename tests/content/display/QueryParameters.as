// qel: --frames 6
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLRequest;

// The variables of a movie's URL query are its loaderInfo.parameters, as
// the player decodes query text: "+" a space, escapes as UTF-8 bytes, an
// escape of a reserved character kept as that character, %00 as written
// (SWF 9 and later), a broken escape dropped with the character after it
// (and a second when the first is a hexadecimal digit), a pair without "="
// an empty value, a pair without a name left out. The movie loads itself
// with such a query and the loaded copy reports what it got.
public class QueryParameters extends Sprite {
  public function QueryParameters() {
    var p:Object = loaderInfo.parameters;
    if (p.a == undefined) {
      var l:Loader = new Loader();
      l.load(new URLRequest(loaderInfo.url + "?a=1&b=x+y&c=%41%42&d=%4G7&e=%zz1&f=a%2Bb&g=%00z&h&=skipped&i=%C3%A9"));
      return;
    }
    var names:Array = [];
    for (var k:String in p) names.push(k);
    names.sort();
    for each (var n:String in names) trace(n + " = [" + escape(p[n]) + "]");
  }
}
}
