package {
import tevix.display.Sprite;
import tevix.xml.XMLDocument;

// A SWF 9 movie: its XML sources are cut at their first NUL character, for
// E4X and for XMLDocument alike (the switch they share is off at its level).
public class XmlNulKid extends Sprite {
  public function XmlNulKid() {
    var nul:String = String.fromCharCode(0);
    try {
      var x:XML = new XML("<r><a>x</a>" + nul + "</r>");
      trace("kid: XML of a source with a NUL: " + x.toXMLString());
    } catch (e:Error) {
      trace("kid: XML of a source with a NUL: " + e.name + " " + e.errorID);
    }
    trace("kid: XML cut before the NUL: " + new XML("<a>x</a>" + nul + "<b/>").toXMLString());
    var d:XMLDocument = new XMLDocument();
    d.parseXML("<a>x</a>" + nul + "<b/>");
    trace("kid: XMLDocument nodes " + d.childNodes.length + ": " + d.toString());
  }
}
}
