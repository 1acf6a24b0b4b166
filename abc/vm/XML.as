// XML, XMLList and QName, the E4X classes. The trees, the property protocol
// and most methods are native; the settings objects, the single-item list
// methods and the prototype functions are script.
package {

[native(cls="XMLClass", instance="XMLObject", methods="auto", construct="override")]
public final dynamic class XML {
    public function XML(value:* = undefined) {}

    public static native function get ignoreComments():Boolean;
    public static native function set ignoreComments(v:Boolean):void;
    public static native function get ignoreProcessingInstructions():Boolean;
    public static native function set ignoreProcessingInstructions(v:Boolean):void;
    public static native function get ignoreWhitespace():Boolean;
    public static native function set ignoreWhitespace(v:Boolean):void;
    public static native function get prettyPrinting():Boolean;
    public static native function set prettyPrinting(v:Boolean):void;
    public static native function get prettyIndent():int;
    public static native function set prettyIndent(v:int):void;

    public static function settings():Object {
        return {ignoreComments: XML.ignoreComments, ignoreProcessingInstructions: XML.ignoreProcessingInstructions,
                ignoreWhitespace: XML.ignoreWhitespace, prettyPrinting: XML.prettyPrinting, prettyIndent: XML.prettyIndent};
    }
    public static function defaultSettings():Object {
        return {ignoreComments: true, ignoreProcessingInstructions: true, ignoreWhitespace: true,
                prettyPrinting: true, prettyIndent: 2};
    }
    public static function setSettings(o:Object = null):void {
        if (o == null) o = defaultSettings();
        if ("ignoreComments" in o && o.ignoreComments is Boolean) XML.ignoreComments = o.ignoreComments;
        if ("ignoreProcessingInstructions" in o && o.ignoreProcessingInstructions is Boolean)
            XML.ignoreProcessingInstructions = o.ignoreProcessingInstructions;
        if ("ignoreWhitespace" in o && o.ignoreWhitespace is Boolean) XML.ignoreWhitespace = o.ignoreWhitespace;
        if ("prettyPrinting" in o && o.prettyPrinting is Boolean) XML.prettyPrinting = o.prettyPrinting;
        if ("prettyIndent" in o && o.prettyIndent is Number) XML.prettyIndent = o.prettyIndent;
    }

    private native function _namespace(prefix:*, hasPrefix:Boolean):*;
    AS3 native function addNamespace(ns:*):*;
    AS3 native function appendChild(child:*):*;
    AS3 native function attribute(arg:*):*;
    AS3 native function attributes():*;
    AS3 native function child(propertyName:*):*;
    AS3 native function childIndex():int;
    AS3 native function children():*;
    AS3 native function comments():*;
    AS3 native function contains(value:*):Boolean;
    AS3 native function copy():*;
    AS3 native function descendants(name:* = undefined):*;
    AS3 native function elements(name:* = undefined):*;
    AS3 native function hasComplexContent():Boolean;
    AS3 native function hasSimpleContent():Boolean;
    AS3 native function inScopeNamespaces():*;
    AS3 native function insertChildAfter(child1:*, child2:*):*;
    AS3 native function insertChildBefore(child1:*, child2:*):*;
    AS3 function length():int { return 1; }
    AS3 native function localName():*;
    AS3 native function name():*;
    AS3 function namespace(...args):* { return _namespace(args.length > 0 ? args[0] : undefined, args.length > 0); }
    AS3 native function namespaceDeclarations():*;
    AS3 native function nodeKind():String;
    AS3 native function normalize():*;
    AS3 native function parent():*;
    AS3 native function processingInstructions(name:* = undefined):*;
    AS3 native function prependChild(value:*):*;
    override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
    AS3 native function removeNamespace(ns:*):*;
    AS3 native function replace(propertyName:*, value:*):*;
    AS3 native function setChildren(value:*):*;
    AS3 native function setLocalName(name:*):void;
    AS3 native function setName(name:*):void;
    AS3 native function setNamespace(ns:*):void;
    AS3 native function text():*;
    AS3 native function toXMLString():String;
    override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
    AS3 native function toString():String;
    AS3 native function notification():*;
    AS3 native function setNotification(f:*):*;
    AS3 function valueOf():XML { return this; }
    AS3 function toJSON(k:String):* { return "XML"; }

    prototype.addNamespace = function(ns:*):* { var o:XML = this; return o.AS3::addNamespace(ns); };
    prototype.appendChild = function(child:*):* { var o:XML = this; return o.AS3::appendChild(child); };
    prototype.attribute = function(arg:*):* { var o:XML = this; return o.AS3::attribute(arg); };
    prototype.attributes = function():* { var o:XML = this; return o.AS3::attributes(); };
    prototype.child = function(propertyName:*):* { var o:XML = this; return o.AS3::child(propertyName); };
    prototype.childIndex = function():* { var o:XML = this; return o.AS3::childIndex(); };
    prototype.children = function():* { var o:XML = this; return o.AS3::children(); };
    prototype.comments = function():* { var o:XML = this; return o.AS3::comments(); };
    prototype.contains = function(value:*):* { var o:XML = this; return o.AS3::contains(value); };
    prototype.copy = function():* { var o:XML = this; return o.AS3::copy(); };
    prototype.descendants = function(name:* = undefined):* { var o:XML = this; return o.AS3::descendants(name); };
    prototype.elements = function(name:* = undefined):* { var o:XML = this; return o.AS3::elements(name); };
    prototype.hasComplexContent = function():* { var o:XML = this; return o.AS3::hasComplexContent(); };
    prototype.hasSimpleContent = function():* { var o:XML = this; return o.AS3::hasSimpleContent(); };
    prototype.inScopeNamespaces = function():* { var o:XML = this; return o.AS3::inScopeNamespaces(); };
    prototype.insertChildAfter = function(child1:*, child2:*):* { var o:XML = this; return o.AS3::insertChildAfter(child1, child2); };
    prototype.insertChildBefore = function(child1:*, child2:*):* { var o:XML = this; return o.AS3::insertChildBefore(child1, child2); };
    prototype.length = function():* { var o:XML = this; return o.AS3::length(); };
    prototype.localName = function():* { var o:XML = this; return o.AS3::localName(); };
    prototype.name = function():* { var o:XML = this; return o.AS3::name(); };
    prototype.namespace = function(...args):* { var o:XML = this; return args.length > 0 ? o.AS3::namespace(args[0]) : o.AS3::namespace(); };
    prototype.namespaceDeclarations = function():* { var o:XML = this; return o.AS3::namespaceDeclarations(); };
    prototype.nodeKind = function():* { var o:XML = this; return o.AS3::nodeKind(); };
    prototype.normalize = function():* { var o:XML = this; return o.AS3::normalize(); };
    prototype.parent = function():* { var o:XML = this; return o.AS3::parent(); };
    prototype.processingInstructions = function(name:* = undefined):* { var o:XML = this; return o.AS3::processingInstructions(name); };
    prototype.prependChild = function(value:*):* { var o:XML = this; return o.AS3::prependChild(value); };
    prototype.propertyIsEnumerable = function(P:* = undefined):* { if (this === prototype) return Object.prototype.propertyIsEnumerable.call(this, P); var o:XML = this; return o.AS3::propertyIsEnumerable(P); };
    prototype.removeNamespace = function(ns:*):* { var o:XML = this; return o.AS3::removeNamespace(ns); };
    prototype.replace = function(propertyName:*, value:*):* { var o:XML = this; return o.AS3::replace(propertyName, value); };
    prototype.setChildren = function(value:*):* { var o:XML = this; return o.AS3::setChildren(value); };
    prototype.setLocalName = function(name:*):* { var o:XML = this; return o.AS3::setLocalName(name); };
    prototype.setName = function(name:*):* { var o:XML = this; return o.AS3::setName(name); };
    prototype.setNamespace = function(ns:*):* { var o:XML = this; return o.AS3::setNamespace(ns); };
    prototype.text = function():* { var o:XML = this; return o.AS3::text(); };
    prototype.toXMLString = function():* { var o:XML = this; return o.AS3::toXMLString(); };
    prototype.hasOwnProperty = function(P:* = undefined):* { if (this === prototype) return Object.prototype.hasOwnProperty.call(this, P); var o:XML = this; return o.AS3::hasOwnProperty(P); };
    prototype.toString = function():* { if (this === prototype) return ""; var o:XML = this; return o.AS3::toString(); };
    prototype.notification = function():* { var o:XML = this; return o.AS3::notification(); };
    prototype.setNotification = function(f:*):* { var o:XML = this; return o.AS3::setNotification(f); };
    prototype.toJSON = function(k:String):* { return "XML"; };
    Object._dontEnumPrototype(prototype);
}

[native(cls="XMLListClass", instance="XMLListObject", methods="auto", construct="override")]
public final dynamic class XMLList {
    public function XMLList(value:* = undefined) {}

    private native function _one(method:String):*;
    AS3 function addNamespace(ns:*):* { return _one("addNamespace").AS3::addNamespace(ns); }
    AS3 function appendChild(child:*):* { return _one("appendChild").AS3::appendChild(child); }
    AS3 native function attribute(arg:*):*;
    AS3 native function attributes():*;
    AS3 native function child(propertyName:*):*;
    AS3 function childIndex():* { return _one("childIndex").AS3::childIndex(); }
    AS3 native function children():*;
    AS3 native function comments():*;
    AS3 native function contains(value:*):Boolean;
    AS3 native function copy():*;
    AS3 native function descendants(name:* = undefined):*;
    AS3 native function elements(name:* = undefined):*;
    AS3 native function hasComplexContent():Boolean;
    AS3 native function hasSimpleContent():Boolean;
    AS3 function inScopeNamespaces():* { return _one("inScopeNamespaces").AS3::inScopeNamespaces(); }
    AS3 function insertChildAfter(child1:*, child2:*):* { return _one("insertChildAfter").AS3::insertChildAfter(child1, child2); }
    AS3 function insertChildBefore(child1:*, child2:*):* { return _one("insertChildBefore").AS3::insertChildBefore(child1, child2); }
    AS3 native function length():int;
    AS3 function localName():* { return _one("localName").AS3::localName(); }
    AS3 function name():* { return _one("name").AS3::name(); }
    AS3 function namespace(...args):* { var x:XML = _one("namespace"); return args.length > 0 ? x.AS3::namespace(args[0]) : x.AS3::namespace(); }
    AS3 function namespaceDeclarations():* { return _one("namespaceDeclarations").AS3::namespaceDeclarations(); }
    AS3 function nodeKind():* { return _one("nodeKind").AS3::nodeKind(); }
    AS3 native function normalize():*;
    AS3 native function parent():*;
    AS3 native function processingInstructions(name:* = undefined):*;
    AS3 function prependChild(value:*):* { return _one("prependChild").AS3::prependChild(value); }
    override AS3 native function propertyIsEnumerable(P:* = undefined):Boolean;
    AS3 function removeNamespace(ns:*):* { return _one("removeNamespace").AS3::removeNamespace(ns); }
    AS3 function replace(propertyName:*, value:*):* { return _one("replace").AS3::replace(propertyName, value); }
    AS3 function setChildren(value:*):* { return _one("setChildren").AS3::setChildren(value); }
    AS3 function setLocalName(name:*):* { return _one("setLocalName").AS3::setLocalName(name); }
    AS3 function setName(name:*):* { return _one("setName").AS3::setName(name); }
    AS3 function setNamespace(ns:*):* { return _one("setNamespace").AS3::setNamespace(ns); }
    AS3 native function text():*;
    AS3 native function toXMLString():String;
    override AS3 native function hasOwnProperty(P:* = undefined):Boolean;
    AS3 native function toString():String;
    AS3 function valueOf():XMLList { return this; }
    AS3 function toJSON(k:String):* { return "XMLList"; }

    prototype.addNamespace = function(ns:*):* { var o:XMLList = this; return o.AS3::addNamespace(ns); };
    prototype.appendChild = function(child:*):* { var o:XMLList = this; return o.AS3::appendChild(child); };
    prototype.attribute = function(arg:*):* { var o:XMLList = this; return o.AS3::attribute(arg); };
    prototype.attributes = function():* { var o:XMLList = this; return o.AS3::attributes(); };
    prototype.child = function(propertyName:*):* { var o:XMLList = this; return o.AS3::child(propertyName); };
    prototype.childIndex = function():* { var o:XMLList = this; return o.AS3::childIndex(); };
    prototype.children = function():* { var o:XMLList = this; return o.AS3::children(); };
    prototype.comments = function():* { var o:XMLList = this; return o.AS3::comments(); };
    prototype.contains = function(value:*):* { var o:XMLList = this; return o.AS3::contains(value); };
    prototype.copy = function():* { var o:XMLList = this; return o.AS3::copy(); };
    prototype.descendants = function(name:* = undefined):* { var o:XMLList = this; return o.AS3::descendants(name); };
    prototype.elements = function(name:* = undefined):* { var o:XMLList = this; return o.AS3::elements(name); };
    prototype.hasComplexContent = function():* { var o:XMLList = this; return o.AS3::hasComplexContent(); };
    prototype.hasSimpleContent = function():* { var o:XMLList = this; return o.AS3::hasSimpleContent(); };
    prototype.inScopeNamespaces = function():* { var o:XMLList = this; return o.AS3::inScopeNamespaces(); };
    prototype.insertChildAfter = function(child1:*, child2:*):* { var o:XMLList = this; return o.AS3::insertChildAfter(child1, child2); };
    prototype.insertChildBefore = function(child1:*, child2:*):* { var o:XMLList = this; return o.AS3::insertChildBefore(child1, child2); };
    prototype.length = function():* { var o:XMLList = this; return o.AS3::length(); };
    prototype.localName = function():* { var o:XMLList = this; return o.AS3::localName(); };
    prototype.name = function():* { var o:XMLList = this; return o.AS3::name(); };
    prototype.namespace = function(...args):* { var o:XMLList = this; return args.length > 0 ? o.AS3::namespace(args[0]) : o.AS3::namespace(); };
    prototype.namespaceDeclarations = function():* { var o:XMLList = this; return o.AS3::namespaceDeclarations(); };
    prototype.nodeKind = function():* { var o:XMLList = this; return o.AS3::nodeKind(); };
    prototype.normalize = function():* { var o:XMLList = this; return o.AS3::normalize(); };
    prototype.parent = function():* { var o:XMLList = this; return o.AS3::parent(); };
    prototype.processingInstructions = function(name:* = undefined):* { var o:XMLList = this; return o.AS3::processingInstructions(name); };
    prototype.prependChild = function(value:*):* { var o:XMLList = this; return o.AS3::prependChild(value); };
    prototype.propertyIsEnumerable = function(P:* = undefined):* { if (this === prototype) return Object.prototype.propertyIsEnumerable.call(this, P); var o:XMLList = this; return o.AS3::propertyIsEnumerable(P); };
    prototype.removeNamespace = function(ns:*):* { var o:XMLList = this; return o.AS3::removeNamespace(ns); };
    prototype.replace = function(propertyName:*, value:*):* { var o:XMLList = this; return o.AS3::replace(propertyName, value); };
    prototype.setChildren = function(value:*):* { var o:XMLList = this; return o.AS3::setChildren(value); };
    prototype.setLocalName = function(name:*):* { var o:XMLList = this; return o.AS3::setLocalName(name); };
    prototype.setName = function(name:*):* { var o:XMLList = this; return o.AS3::setName(name); };
    prototype.setNamespace = function(ns:*):* { var o:XMLList = this; return o.AS3::setNamespace(ns); };
    prototype.text = function():* { var o:XMLList = this; return o.AS3::text(); };
    prototype.toXMLString = function():* { var o:XMLList = this; return o.AS3::toXMLString(); };
    prototype.hasOwnProperty = function(P:* = undefined):* { if (this === prototype) return Object.prototype.hasOwnProperty.call(this, P); var o:XMLList = this; return o.AS3::hasOwnProperty(P); };
    prototype.toString = function():* { if (this === prototype) return ""; var o:XMLList = this; return o.AS3::toString(); };
    prototype.toJSON = function(k:String):* { return "XMLList"; };
    Object._dontEnumPrototype(prototype);
}

[native(cls="QNameClass", instance="QNameObject", methods="auto", construct="override")]
public final class QName {
    public function QName(nsOrName:* = undefined, localNameArg:* = undefined) {}

    public native function get localName():String;
    public native function get uri():*;

    AS3 function valueOf():QName { return this; }
    AS3 function toString():String {
        var u:* = uri;
        if (u === null) return "*::" + localName;
        var s:String = u;
        if (s.length == 0) return localName;
        var last:Number = s.AS3::charCodeAt(s.length - 1);
        if (last >= 0xE000 && last <= 0xF8FF) s = s.AS3::substring(0, s.length - 1);
        return s.length == 0 ? localName : s + "::" + localName;
    }

    prototype.toString = function():String {
        if (this === prototype) return "";
        var q:QName = this;
        return q.AS3::toString();
    };
    Object._dontEnumPrototype(prototype);
}

}
