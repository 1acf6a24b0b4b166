// The legacy XML document classes: a node tree built from the player's tag
// scanner, written back as text. The scanner hands over every token at once;
// XMLParser walks them.
package tevix.xml {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;
use namespace AS3;

[native("xml_tokens")]
internal native function scanTokens(source:String, ignoreWhite:Boolean):Array;

public final class XMLNodeType {
    public static const ELEMENT_NODE:uint = 1;
    public static const TEXT_NODE:uint = 3;
    public static const CDATA_NODE:uint = 4;
    public static const PROCESSING_INSTRUCTION_NODE:uint = 7;
    public static const COMMENT_NODE:uint = 8;
    public static const DOCUMENT_TYPE_NODE:uint = 10;
    public static const XML_DECLARE_NODE:uint = 13;
}

// One token of the scanner.
internal final class XMLTag {
    public var type:uint = 0;
    public var empty:Boolean = false;
    public var value:String = null;
    public var attrs:Object = null;
}

internal final class XMLParser {
    public static const END:int = -1;
    private var m_tokens:Array = [];
    private var m_next:int = 0;

    public function startParse(source:String, ignoreWhite:Boolean):void {
        if (source == null) PlayerGlue.throwError(TypeError, 2007, "source");
        m_tokens = scanTokens(source, ignoreWhite);
        m_next = 0;
    }

    // 0 with the tag filled, else the scanner's status (the tag unchanged).
    public function getNext(tag:XMLTag):int {
        if (tag == null) PlayerGlue.throwError(TypeError, 2007, "tag");
        var t:* = m_tokens[m_next];
        if (!(t is Array)) return m_tokens.length == 0 ? END : int(m_tokens[m_tokens.length - 1]);
        m_next++;
        tag.type = t[0];
        tag.value = t[1];
        tag.empty = t[2];
        tag.attrs = t[3];
        return 0;
    }

    // The error a scanner status stands for.
    public static function errorFor(status:int):int {
        switch (status) {
        case -2: return 1091;
        case -3: return 1092;
        case -4: return 1093;
        case -5: return 1094;
        case -8: return 1095;
        case -9: return 1096;
        case -11: return 1097;
        }
        return 1090;
    }
}

public class XMLNode {
    public var nodeType:uint;
    public var nodeName:String = null;
    public var nodeValue:String = null;
    public var parentNode:XMLNode = null;
    public var firstChild:XMLNode = null;
    public var lastChild:XMLNode = null;
    public var previousSibling:XMLNode = null;
    public var nextSibling:XMLNode = null;
    private var m_attributes:Object = {};
    private var m_children:Array = [];

    public function XMLNode(type:uint, value:String) {
        nodeType = type;
        if (type == XMLNodeType.ELEMENT_NODE) nodeName = value;
        else nodeValue = value;
    }

    public function get attributes():Object { return m_attributes; }
    public function set attributes(value:Object):void { m_attributes = value == null ? {} : value; }
    public function get childNodes():Array { return m_children.concat(); }
    public function hasChildNodes():Boolean { return m_children.length > 0; }

    public function get localName():String {
        if (nodeName == null) return null;
        var colon:int = nodeName.indexOf(":");
        return colon < 0 ? nodeName : nodeName.substring(colon + 1);
    }
    public function get prefix():String {
        if (nodeName == null) return null;
        var colon:int = nodeName.indexOf(":");
        return colon < 0 ? "" : nodeName.substring(0, colon);
    }
    public function get namespaceURI():String {
        if (nodeName == null) return null;
        var uri:String = getNamespaceForPrefix(prefix);
        return uri == null ? "" : uri;
    }

    // The nearest declaration of the prefix ("" the default namespace).
    public function getNamespaceForPrefix(prefix:String):String {
        var key:String = prefix == null || prefix == "" ? "xmlns" : "xmlns:" + prefix;
        for (var n:XMLNode = this; n != null; n = n.parentNode) {
            var a:* = n.m_attributes[key];
            if (a != undefined && a != null) return String(a);
        }
        return null;
    }
    public function getPrefixForNamespace(ns:String):String {
        for (var n:XMLNode = this; n != null; n = n.parentNode) {
            for (var name:String in n.m_attributes) {
                if (String(n.m_attributes[name]) != ns) continue;
                if (name == "xmlns") return "";
                if (name.indexOf("xmlns:") == 0) return name.substring(6);
            }
        }
        return null;
    }

    // A node that is this node or holds it cannot become its child: the
    // tree would close into a loop.
    private function holdsOrIs(node:XMLNode):Boolean {
        for (var n:XMLNode = this; n != null; n = n.parentNode)
            if (n == node) return true;
        return false;
    }

    public function appendChild(node:XMLNode):void {
        if (node == null || holdsOrIs(node)) return;
        node.removeNode();
        adopt(node);
    }

    // Links a node that belongs to no tree as the last child, in constant
    // time (the parser adds every node this way).
    player_internal function adopt(node:XMLNode):void {
        node.parentNode = this;
        node.previousSibling = lastChild;
        node.nextSibling = null;
        if (lastChild != null) lastChild.nextSibling = node;
        else firstChild = node;
        lastChild = node;
        m_children.push(node);
    }

    public function insertBefore(node:XMLNode, before:XMLNode):void {
        if (node == null || holdsOrIs(node)) return;
        if (before == null || before.parentNode != this) { appendChild(node); return; }
        if (node == before) return;
        node.removeNode();
        m_children.splice(m_children.indexOf(before), 0, node);
        relink();
    }

    public function removeNode():void {
        var p:XMLNode = parentNode;
        if (p == null) return;
        p.m_children.splice(p.m_children.indexOf(this), 1);
        p.relink();
        parentNode = previousSibling = nextSibling = null;
    }

    private function relink():void {
        var n:int = m_children.length;
        for (var i:int = 0; i < n; i++) {
            var c:XMLNode = m_children[i];
            c.parentNode = this;
            c.previousSibling = i > 0 ? m_children[i - 1] : null;
            c.nextSibling = i + 1 < n ? m_children[i + 1] : null;
        }
        firstChild = n > 0 ? m_children[0] : null;
        lastChild = n > 0 ? m_children[n - 1] : null;
    }

    public function cloneNode(deep:Boolean):XMLNode {
        var copy:XMLNode = new XMLNode(nodeType, nodeType == XMLNodeType.ELEMENT_NODE ? nodeName : nodeValue);
        copy.nodeName = nodeName;
        copy.nodeValue = nodeValue;
        for (var name:String in m_attributes) copy.m_attributes[name] = m_attributes[name];
        if (deep) {
            for (var i:int = 0; i < m_children.length; i++)
                copy.m_children.push(XMLNode(m_children[i]).cloneNode(true));
            copy.relink();
        }
        return copy;
    }

    player_internal function clearChildren():void {
        for (var i:int = 0; i < m_children.length; i++) {
            var c:XMLNode = m_children[i];
            c.parentNode = c.previousSibling = c.nextSibling = null;
        }
        m_children = [];
        firstChild = lastChild = null;
    }

    private static function escapeXML(value:String):String {
        if (!/[&<>"']/.test(value)) return value;
        return value.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;")
                    .split("\"").join("&quot;").split("'").join("&apos;");
    }

    // The node's own text before and after its children.
    private function openText():String {
        switch (nodeType) {
        case XMLNodeType.ELEMENT_NODE:
            if (nodeName == null) return "";
            var s:String = "<" + nodeName;
            for (var name:String in m_attributes) {
                var v:* = m_attributes[name];
                s += " " + name + "=\"" + escapeXML(v == null ? "null" : String(v)) + "\"";
            }
            return s + (m_children.length > 0 ? ">" : " />");
        case XMLNodeType.TEXT_NODE: return escapeXML(nodeValue == null ? "" : nodeValue);
        case XMLNodeType.CDATA_NODE: return "<![CDATA[" + nodeValue + "]]>";
        case XMLNodeType.PROCESSING_INSTRUCTION_NODE: return "<?" + nodeValue + "?>";
        case XMLNodeType.COMMENT_NODE: return "<!--" + nodeValue + "-->";
        case XMLNodeType.DOCUMENT_TYPE_NODE: return nodeValue == null ? "" : nodeValue;
        case XMLNodeType.XML_DECLARE_NODE: return "<?" + nodeValue + "?>";
        }
        return nodeValue == null ? "" : nodeValue;
    }
    private function closeText():String {
        return nodeType == XMLNodeType.ELEMENT_NODE && nodeName != null && m_children.length > 0 ? "</" + nodeName + ">" : "";
    }

    // Written without recursion, so that any depth the parser builds can be
    // written back.
    public function toString():String {
        var out:Array = [];
        var stack:Array = [this];
        var index:Array = [-1];
        while (stack.length > 0) {
            var top:int = stack.length - 1;
            var n:XMLNode = stack[top];
            var i:int = index[top];
            if (i < 0) out.push(n.openText());
            i++;
            if (i < n.m_children.length) {
                index[top] = i;
                stack.push(n.m_children[i]);
                index.push(-1);
            } else {
                out.push(n.closeText());
                stack.pop();
                index.pop();
            }
        }
        return out.join("");
    }
}

public class XMLDocument extends XMLNode {
    public var ignoreWhite:Boolean = false;
    public var xmlDecl:Object = null;
    public var docTypeDecl:Object = null;
    public var idMap:Object = {};

    public function XMLDocument(source:String = null) {
        super(XMLNodeType.ELEMENT_NODE, null);
        if (source != null) parseXML(source);
    }

    public function createElement(name:String):XMLNode { return new XMLNode(XMLNodeType.ELEMENT_NODE, name); }
    public function createTextNode(text:String):XMLNode { return new XMLNode(XMLNodeType.TEXT_NODE, text); }

    // Replaces the document's content with the parsed source. Malformed
    // source throws the scanner's error (or 1085 for an element left open or
    // closed by another name) and leaves what was read before it.
    public function parseXML(source:String):void {
        if (source == null) PlayerGlue.throwError(TypeError, 2007, "source");
        clearChildren();
        xmlDecl = null;
        docTypeDecl = null;
        idMap = {};
        var parser:XMLParser = new XMLParser();
        var tag:XMLTag = new XMLTag();
        parser.startParse(source, ignoreWhite);
        var open:XMLNode = this;
        for (;;) {
            var status:int = parser.getNext(tag);
            if (status == XMLParser.END) break;
            if (status != 0) PlayerGlue.throwError(Error, XMLParser.errorFor(status));
            switch (tag.type) {
            case XMLNodeType.ELEMENT_NODE:
                if (tag.value.charAt(0) == "/") {
                    var name:String = tag.value.substring(1);
                    if (open == this) PlayerGlue.throwError(Error, 1090);
                    if (open.nodeName != name) PlayerGlue.throwError(Error, 1085, open.nodeName, open.nodeName);
                    open = open.parentNode;
                    break;
                }
                var e:XMLNode = new XMLNode(XMLNodeType.ELEMENT_NODE, tag.value);
                if (tag.attrs != null) {
                    for (var a:String in tag.attrs) e.attributes[a] = tag.attrs[a];
                    if (tag.attrs.id !== undefined) idMap[tag.attrs.id] = e;
                }
                open.adopt(e);
                if (!tag.empty) open = e;
                break;
            case XMLNodeType.XML_DECLARE_NODE:
                xmlDecl = "<?" + tag.value + "?>";
                break;
            case XMLNodeType.DOCUMENT_TYPE_NODE:
                docTypeDecl = tag.value;
                break;
            default:
                open.adopt(new XMLNode(tag.type, tag.value));
            }
        }
        if (open != this) PlayerGlue.throwError(Error, 1085, open.nodeName, open.nodeName);
    }

    override public function toString():String {
        return (xmlDecl == null ? "" : String(xmlDecl)) + (docTypeDecl == null ? "" : String(docTypeDecl)) + super.toString();
    }
}

}
