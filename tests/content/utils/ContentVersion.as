// What differs by the root movie's SWF version, as ContentVersion8, 9 and
// 10 see it: the manufacturer names the old player below version 9, and
// with the code page in use, unescapeMultiByte reads each escaped run in
// the code page below version 10, the whole result from version 10 on
// (so a character written as it is, not escaped, is read again there).
package {
import tevix.display.Sprite;
import tevix.system.Capabilities;
import tevix.system.System;
import tevix.utils.escapeMultiByte;
import tevix.utils.unescapeMultiByte;

public class ContentVersion {
  public static function report(root:Sprite):void {
    trace("version", root.loaderInfo.swfVersion, "manufacturer", Capabilities.manufacturer);
    var cases:Array = ["\u00e9%41%E9", "%C3%A9", "a%20b"];
    for each (var on:Boolean in [true, false]) {
      System.useCodePage = on;
      for each (var s:String in cases)
        trace("  code page " + on + ": escape " + escapeMultiByte("\u00e9 a") + ", unescape " + s + " -> " +
              escape(unescapeMultiByte(s)));
    }
    System.useCodePage = false;
  }
}
}
