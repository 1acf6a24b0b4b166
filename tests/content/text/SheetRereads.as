package {
import tevix.display.Sprite;
import tevix.text.*;
// A style sheet attached to a field that holds text read again through
// the HTML reader: plain text as the HTML of what the field shows, which
// then stays its source; a sheet's later change restyles the field; taking
// the sheet away gives the export back.
public class SheetRereads extends Sprite {
  public function SheetRereads() {
    var t:TextField = new TextField(); t.text = "abc";
    var css:StyleSheet = new StyleSheet(); css.parseCSS("p {font-size: 20}");
    t.styleSheet = css;
    trace("html " + t.htmlText);
    trace("text " + t.text + " size " + t.getTextFormat(0).size);
    var u:TextField = new TextField(); u.styleSheet = css; u.htmlText = "<p>x</p>"; trace("u " + u.getTextFormat(0).size + " " + u.htmlText);
    css.setStyle("p", {fontSize: "30"}); trace("after setStyle " + u.getTextFormat(0).size);
    u.styleSheet = null; trace("detached " + u.htmlText.substr(0, 30));
  }
}
}
