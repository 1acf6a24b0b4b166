// swf-version: 9
package {
import tevix.display.Sprite;
import tevix.xml.XMLDocument;

// A SWF 9 root movie runs at its version's level: its XML sources are cut at
// their first NUL character, for E4X and XMLDocument alike, as a loaded
// SWF 9 movie's are.
public class XmlNulRoot extends Sprite {
  public function XmlNulRoot() {
    var nul:String = String.fromCharCode(0);
    try {
      var x:XML = new XML("<r><a>x</a>" + nul + "</r>");
      trace("XML of a source with a NUL: " + x.toXMLString());
    } catch (e:Error) {
      trace("XML of a source with a NUL: " + e.name + " " + e.errorID);
    }
    trace("XML cut before the NUL: " + new XML("<a>x</a>" + nul + "<b/>").toXMLString());
    var d:XMLDocument = new XMLDocument();
    d.parseXML("<a>x</a>" + nul + "<b/>");
    trace("XMLDocument nodes " + d.childNodes.length + ": " + d.toString());
  }
}
}
