// Calls between content and the page or application that hosts the player
// (its container). The messages are XML text built and decoded here; the
// container itself sits behind three natives. This host has no container:
// `available` is false, so call and addCallback throw Error 2067, and the
// container operations answer null.
package tevix.external {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.system.Capabilities;
import tevix.utils.getDefinitionByName;
import skarvel.describeTypeJSON;
import skarvel.INCLUDE_TRAITS;
import skarvel.INCLUDE_BASES;
import skarvel.INCLUDE_VARIABLES;
import skarvel.INCLUDE_ACCESSORS;
import skarvel.HIDE_OBJECT;

use namespace player_internal;
use namespace AS3;

[native("external_available")]
internal native function containerAvailable():Boolean;
// The container's answer to a script text (op 0) or a call request (op 1),
// or null; op 2 hands it the name of a new callback.
[native("external_container")]
internal native function containerCall(op:int, text:String):String;

public final class ExternalInterface {
    public static var marshallExceptions:Boolean = false;

    // Whether the container support script has been evaluated.
    private static var s_supportInstalled:Boolean = false;
    // Registered callbacks by name (the container calls in through them).
    private static var s_callbacks:Object = {};

    // The functions the container needs to talk this XML format, evaluated
    // once before the first call.
    private static const SUPPORT_SCRIPT:String =
        "function __tevix__arrayToXML(obj) { var s = \"<array>\"; for (var i = 0; i < obj.length; i++) { " +
        "s += \"<property id=\\\"\" + i + \"\\\">\" + __tevix__toXML(obj[i]) + \"</property>\"; } " +
        "return s + \"</array>\"; } " +
        "function __tevix__argumentsToXML(obj, index) { var s = \"<arguments>\"; " +
        "for (var i = index; i < obj.length; i++) { s += __tevix__toXML(obj[i]); } return s + \"</arguments>\"; } " +
        "function __tevix__objectToXML(obj) { var s = \"<object>\"; for (var prop in obj) { " +
        "s += \"<property id=\\\"\" + prop + \"\\\">\" + __tevix__toXML(obj[prop]) + \"</property>\"; } " +
        "return s + \"</object>\"; } " +
        "function __tevix__escapeXML(s) { return s.replace(/&/g, \"&amp;\").replace(/</g, \"&lt;\")" +
        ".replace(/>/g, \"&gt;\").replace(/\"/g, \"&quot;\").replace(/'/g, \"&apos;\"); } " +
        "function __tevix__toXML(value) { var type = typeof value; " +
        "if (type == \"string\") { return \"<string>\" + __tevix__escapeXML(value) + \"</string>\"; } " +
        "else if (type == \"undefined\") { return \"<undefined/>\"; } " +
        "else if (type == \"number\") { return \"<number>\" + value + \"</number>\"; } " +
        "else if (value == null) { return \"<null/>\"; } " +
        "else if (type == \"boolean\") { return value ? \"<true/>\" : \"<false/>\"; } " +
        "else if (value instanceof Date) { return \"<date>\" + value.getTime() + \"</date>\"; } " +
        "else if (value instanceof Array) { return __tevix__arrayToXML(value); } " +
        "else if (type == \"object\") { return __tevix__objectToXML(value); } " +
        "else { return \"<null/>\"; } }";

    public static function get available():Boolean { return containerAvailable(); }

    // The container's identifier of the player object.
    public static function get objectID():String { return null; }

    private static function get activeX():Boolean { return false; }

    public static function addCallback(functionName:String, closure:Function):void {
        if (!available) PlayerGlue.throwError(Error, 2067);
        _initJS();
        _addCallback(functionName, function(request:String, args:Array):String {
            return _callIn(closure, request, args);
        }, closure == null);
        if (activeX && objectID != null)
            _evalJS("__tevix__addCallback(document.getElementById(\"" + objectID + "\"), \"" + functionName + "\");");
    }

    public static function call(functionName:String, ... args):* {
        if (!available) PlayerGlue.throwError(Error, 2067);
        _initJS();
        var byId:Boolean = activeX && objectID != null;
        var setReturn:String = "document.getElementById(\"" + objectID + "\").SetReturnValue(";
        var parts:Array = [];
        for (var i:int = 0; i < args.length; i++) parts.push(_toJS(args[i]));
        var js:String = "try { ";
        if (byId) js += setReturn;
        js += "__tevix__toXML(" + functionName + "(" + parts.join(",") + ")) ";
        if (byId) js += ")";
        js += "; } catch (e) { ";
        var caught:String = marshallExceptions ? "\"<exception>\" + e + \"</exception>\"" : "\"<undefined/>\"";
        js += byId ? setReturn + caught + ");" : caught + ";";
        js += " }";
        var answer:String = _evalJS(js);
        if (answer == null)
            answer = _callOut("<invoke name=\"" + functionName + "\" returntype=\"xml\">" + _argumentsToXML(args, 0) +
                              "</invoke>");
        if (answer == null) return null;
        var version:Array = Capabilities.version.split(/[ ,]/);
        var keep:Boolean = int(version[1]) > 9;
        var old:Boolean = XML.ignoreWhitespace;
        var x:XML;
        try {
            if (keep) XML.ignoreWhitespace = false;
            x = new XML(answer);
        } finally {
            XML.ignoreWhitespace = old;
        }
        return _toAS(x);
    }

    private static function _initJS():void {
        if (s_supportInstalled) return;
        containerCall(0, SUPPORT_SCRIPT);
        s_supportInstalled = true;
    }

    private static function _evalJS(expression:String):String {
        if (expression == null) PlayerGlue.throwError(TypeError, 2007, "expression");
        return expression.length == 0 ? null : containerCall(0, expression);
    }

    private static function _callOut(request:String):String {
        if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
        return containerCall(1, request);
    }

    private static function _addCallback(name:String, wrapper:Function, nullClosure:Boolean):void {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "name");
        s_callbacks[name] = wrapper;
        containerCall(2, name);
    }

    // The public variables and readable properties of the object's class and
    // its bases, then, for a dynamic object, its dynamic properties whose
    // values are not functions.
    player_internal static function _getPropNames(obj:*):Array {
        var names:Array = [];
        var type:String = typeof obj;
        if (obj == null || type == "number" || type == "string" || type == "boolean") return names;
        var d:* = describeTypeJSON(obj, INCLUDE_TRAITS | INCLUDE_BASES | INCLUDE_VARIABLES | INCLUDE_ACCESSORS | HIDE_OBJECT);
        var i:int;
        var vars:Array = d.traits.variables;
        for (i = 0; vars != null && i < vars.length; i++)
            if (vars[i].uri == null && vars[i].access == "readwrite") names.push(vars[i].name);
        var accessors:Array = d.traits.accessors;
        for (i = 0; accessors != null && i < accessors.length; i++)
            if (accessors[i].uri == null && accessors[i].access != "writeonly") names.push(accessors[i].name);
        if (d.isDynamic)
            for (var p:String in obj)
                if (!(obj[p] is Function)) names.push(p);
        return names;
    }

    // Runs a callback for the container: with an argument array the closure
    // takes it as it is and the answer is script text; otherwise the request
    // is the XML call format and the answer is in the form it asks for.
    player_internal static function _callIn(closure:Function, request:String, args:Array):* {
        var result:*;
        if (args != null) {
            try {
                result = closure.apply(null, args);
            } catch (e:Error) {
                if (!marshallExceptions) throw e;
                result = e;
            }
            return _toJS(result);
        }
        var old:Boolean = XML.ignoreWhitespace;
        var x:XML;
        try {
            XML.ignoreWhitespace = false;
            x = new XML(request);
        } finally {
            XML.ignoreWhitespace = old;
        }
        try {
            result = closure.apply(null, _argumentsToAS(x.arguments));
        } catch (e:Error) {
            if (!marshallExceptions) throw e;
            result = e;
        }
        return String(x.@returntype) == "javascript" ? _toJS(result) : _toXML(result);
    }

    // ---- The XML format ----

    player_internal static function _escapeXML(s:String):String {
        return s.split("&").join("&amp;").split("<").join("&lt;").split(">").join("&gt;")
                .split("\"").join("&quot;").split("'").join("&apos;");
    }

    player_internal static function _toXML(value:*):String {
        var type:String = typeof value;
        if (type == "string") return "<string>" + _escapeXML(value) + "</string>";
        if (type == "undefined") return "<undefined/>";
        if (type == "number") return "<number>" + value + "</number>";
        if (value == null) return "<null/>";
        if (type == "boolean") return value ? "<true/>" : "<false/>";
        if (value.hasOwnProperty("length")) return _arrayToXML(value);
        if (value is Date) return "<date>" + value.time + "</date>";
        if (value is Error && marshallExceptions) return "<exception>" + value + "</exception>";
        if (type == "object") return _objectToXML(value);
        return "<null/>";
    }

    player_internal static function _arrayToXML(obj:*):String {
        var s:String = "<array>";
        for (var i:int = 0; i < obj.length; i++)
            s += "<property id=\"" + i + "\">" + _toXML(obj[i]) + "</property>";
        return s + "</array>";
    }

    player_internal static function _argumentsToXML(obj:*, index:int):String {
        var s:String = "<arguments>";
        for (var i:int = index; i < obj.length; i++) s += _toXML(obj[i]);
        return s + "</arguments>";
    }

    player_internal static function _objectToXML(obj:*):String {
        var s:String = "<object>";
        for (var p:String in obj) s += "<property id=\"" + p + "\">" + _toXML(obj[p]) + "</property>";
        return s + "</object>";
    }

    // The value of an answer element (an element or a list holding one).
    player_internal static function _toAS(obj:*):* {
        if (obj is XMLList) {
            if (obj.length() != 1) return undefined;
            obj = obj[0];
        }
        if (!(obj is XML) || obj.nodeKind() != "element") return undefined;
        var text:String = String(obj.children());
        switch (String(obj.localName())) {
        case "number": return Number(text);
        case "string": return text;
        case "false": return false;
        case "true": return true;
        case "null": return null;
        case "undefined": return undefined;
        case "date": return new Date(Number(text));
        case "object": return _objectToAS(obj);
        case "array": return _arrayToAS(obj);
        case "class": return getDefinitionByName(text);
        case "exception":
            if (marshallExceptions) throw new Error(text);
            return undefined;
        }
        return undefined;
    }

    player_internal static function _objectToAS(obj:*):* {
        var o:Object = {};
        for each (var p:XML in obj.property) o[String(p.@id)] = _toAS(p.children());
        return o;
    }

    player_internal static function _arrayToAS(obj:*):* {
        var a:Array = [];
        for each (var c:XML in obj.children()) a[String(c.@id)] = _toAS(c.children());
        return a;
    }

    player_internal static function _argumentsToAS(obj:*):Array {
        var a:Array = [];
        for each (var c:XML in obj.children()) a.push(_toAS(c));
        return a;
    }

    // Script text for the container.
    player_internal static function _toJS(value:*):String {
        if (value is Error && marshallExceptions) return "throw \"" + value + "\"";
        if (typeof value == "string")
            return "\"" + value.split("\"").join("\\\"").split("\n").join("\\n").split("\r").join("\\r") + "\"";
        if (value === null) return "null";
        if (value is Date) return "new Date (" + value.time + ")";
        if (value is Array) return _arrayToJS(value);
        if (typeof value == "object") return _objectToJS(value);
        return String(value);
    }

    player_internal static function _arrayToJS(value:Array):String {
        var parts:Array = [];
        for (var i:int = 0; i < value.length; i++) parts.push(_toJS(value[i]));
        return "[" + parts.join(",") + "]";
    }

    player_internal static function _objectToJS(value:*):String {
        var names:Array = _getPropNames(value);
        var parts:Array = [];
        for (var i:int = 0; i < names.length; i++) parts.push(names[i] + ":" + _toJS(value[names[i]]));
        return "({" + parts.join(",") + "})";
    }
}

}
