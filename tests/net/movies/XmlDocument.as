// The legacy XML classes: a parsed tree and its links, text written back,
// white space kept or dropped, node edits, and malformed sources ending in
// their errors, never a crash.
package {
import tevix.display.Sprite;
import tevix.xml.XMLDocument;
import tevix.xml.XMLNode;
import tevix.xml.XMLNodeType;

public class XmlDocument extends Sprite {
    public function XmlDocument() {
        var d:XMLDocument = new XMLDocument("<?xml version=\"1.0\"?><!DOCTYPE note><a id=\"top\" k=\"1 &amp; 2\"><b>x &lt; y</b><c/><!--note--><![CDATA[<raw>]]><?pi data?></a>");
        trace("decl: " + d.xmlDecl + " doctype: " + d.docTypeDecl);
        var a:XMLNode = d.firstChild;
        trace("root: " + a.nodeName + " type " + a.nodeType + " children " + a.childNodes.length + " k=" + a.attributes.k);
        trace("idMap: " + (d.idMap["top"] == a));
        var b:XMLNode = a.firstChild;
        trace("b: " + b.nodeName + " text " + b.firstChild.nodeValue + " type " + b.firstChild.nodeType);
        trace("links: " + (b.nextSibling.nodeName) + " " + (b.nextSibling.previousSibling == b) + " " + (b.parentNode == a) + " " + (a.lastChild.nodeType));
        var kinds:Array = [];
        for (var n:XMLNode = a.firstChild; n != null; n = n.nextSibling) kinds.push(n.nodeType);
        trace("kinds: " + kinds.join(","));
        trace("text: " + d.toString());

        // White space between tags: kept as text nodes, or dropped.
        var spaced:String = "<r>\n  <i>1</i>\n  <i>2</i>\n</r>";
        var kept:XMLDocument = new XMLDocument(spaced);
        var dropped:XMLDocument = new XMLDocument();
        dropped.ignoreWhite = true;
        dropped.parseXML(spaced);
        trace("white: kept " + kept.firstChild.childNodes.length + " dropped " + dropped.firstChild.childNodes.length + " -> " + dropped);

        // Edits: create, append, insert, move, remove, clone.
        var doc:XMLDocument = new XMLDocument();
        var root:XMLNode = doc.createElement("list");
        doc.appendChild(root);
        var one:XMLNode = doc.createElement("one");
        var two:XMLNode = doc.createElement("two");
        root.appendChild(two);
        root.insertBefore(one, two);
        one.appendChild(doc.createTextNode("q\"'&"));
        trace("edit: " + doc);
        two.appendChild(one);
        trace("moved: " + doc + " first " + root.firstChild.nodeName);
        one.appendChild(root); // an ancestor never becomes a child
        trace("loop refused: " + doc);
        var copy:XMLNode = root.cloneNode(true);
        one.removeNode();
        trace("removed: " + doc + " clone " + copy + " shallow " + root.cloneNode(false));
        var ns:XMLNode = new XMLDocument("<p:x xmlns:p=\"urn:p\"><p:y/></p:x>").firstChild.firstChild;
        trace("ns: " + ns.localName + " " + ns.prefix + " " + ns.namespaceURI + " " + ns.getPrefixForNamespace("urn:p"));

        // Malformed sources: each throws its error; a second parse starts over.
        var bad:Array = ["<a><b></a>", "<a>", "</a>", "<a x=\"1>", "<a><![CDATA[x", "<!-- x", "<?xml version", "<!DOCTYPE x", "<a", "<?pi"];
        for each (var src:String in bad) {
            var p:XMLDocument = new XMLDocument();
            try {
                p.parseXML(src);
                trace("bad " + src + ": parsed " + p);
            } catch (e:Error) {
                trace("bad " + src + ": " + e.errorID);
            }
            p.parseXML("<ok/>");
            trace("  again: " + p);
        }
        // Deep nesting is written back without recursion.
        var opens:Array = [], closes:Array = [];
        for (var i:int = 0; i < 8000; i++) { opens.push("<d>"); closes.push("</d>"); }
        var deep:String = opens.join("") + closes.join("");
        var big:XMLDocument = new XMLDocument(deep);
        trace("deep: " + big.toString().length); // 7999 "<d>...</d>" around one "<d />"
        trace("done");
    }
}
}
