// escapeMultiByte with the code page in use escapes the text as the system
// code page (MacRoman here) writes it; text the page cannot hold, or holds
// only in part, is escaped as its UTF-8 bytes instead of vanishing.
package {
import tevix.display.Sprite;
import tevix.system.System;
import tevix.utils.escapeMultiByte;

public class EscapeCodePage extends Sprite {
  public function EscapeCodePage() {
    var cases:Array = ["\u00e9", "\u4e2d", "\u00e9\u4e2d", "a b-c", "\u20ac1", ""];
    for each (var on:Boolean in [true, false]) {
      System.useCodePage = on;
      for each (var s:String in cases)
        trace("code page " + on + ": [" + escape(s) + "] -> [" + escapeMultiByte(s) + "]");
    }
    System.useCodePage = false;
  }
}
}
