// String values. Most methods are native; concat, match, replace, search,
// split, the locale case forms, toString and valueOf are script over the
// private natives, and the prototype functions work on any receiver.
package {

[native(cls="StringClass", instance="String", methods="auto", construct="override")]
public final class String {
    public function String(value:* = "") {}

    public native function get length():int;

    AS3 static native function fromCharCode(...charcodes):String;

    private static native function _match(s:String, p:*):Array;
    private static native function _replace(s:String, p:*, repl:*):String;
    private static native function _search(s:String, p:*):int;
    private static native function _split(s:String, delim:*, limit:uint):Array;

    private native function _indexOf(s:String, i:int = 0):int;
    AS3 native function indexOf(s:String = "undefined", i:Number = 0):int;
    private native function _lastIndexOf(s:String, i:int = 0x7FFFFFFF):int;
    AS3 native function lastIndexOf(s:String = "undefined", i:Number = 0x7FFFFFFF):int;
    AS3 native function charAt(i:Number = 0):String;
    AS3 native function charCodeAt(i:Number = 0):Number;
    AS3 native function localeCompare(other:* = undefined):int;
    private native function _slice(start:int = 0, end:int = 0x7FFFFFFF):String;
    AS3 native function slice(start:Number = 0, end:Number = 0x7FFFFFFF):String;
    private native function _substring(start:int = 0, end:int = 0x7FFFFFFF):String;
    AS3 native function substring(start:Number = 0, end:Number = 0x7FFFFFFF):String;
    private native function _substr(start:int = 0, count:int = 0x7FFFFFFF):String;
    AS3 native function substr(start:Number = 0, count:Number = 0x7FFFFFFF):String;
    AS3 native function toLowerCase():String;
    AS3 native function toUpperCase():String;

    AS3 function concat(...args):String {
        var s:String = this;
        for (var i:uint = 0, n:uint = args.length; i < n; i++) s = s + String(args[i]);
        return s;
    }
    AS3 function match(p:* = undefined):Array { return _match(this, p); }
    AS3 function replace(p:* = undefined, repl:* = undefined):String { return _replace(this, p, repl); }
    AS3 function search(p:* = undefined):int { return _search(this, p); }
    AS3 function split(delim:* = undefined, limit:* = 4294967295):Array {
        if (limit === undefined) limit = 4294967295;
        return _split(this, delim, uint(limit));
    }
    AS3 function toLocaleLowerCase():String { return this.AS3::toLowerCase(); }
    AS3 function toLocaleUpperCase():String { return this.AS3::toUpperCase(); }
    AS3 function toString():String { return this; }
    AS3 function valueOf():String { return this; }

    // The receiver of toString and valueOf: the prototype gives the empty
    // string, anything but a string TypeError 1004.
    private static function stringReceiver(o:*, method:String):String {
        if (o === prototype) return "";
        if (!(o is String)) Error.throwError(TypeError, 1004, method);
        return o;
    }

    prototype.toString = function():String { return stringReceiver(this, "String.prototype.toString"); };
    prototype.valueOf = function():* { return stringReceiver(this, "String.prototype.valueOf"); };
    prototype.charAt = function(i:* = 0):String { return String(this).AS3::charAt(Number(i)); };
    prototype.charCodeAt = function(i:* = 0):Number { return String(this).AS3::charCodeAt(Number(i)); };
    prototype.concat = function(...args):String {
        var s:String = String(this);
        for (var i:uint = 0, n:uint = args.length; i < n; i++) s = s + String(args[i]);
        return s;
    };
    prototype.indexOf = function(s:* = undefined, i:* = 0):int { return String(this)._indexOf(String(s), int(i)); };
    prototype.lastIndexOf = function(s:* = undefined, i:* = 0x7FFFFFFF):int {
        return String(this)._lastIndexOf(String(s), i === undefined ? 0x7FFFFFFF : int(i));
    };
    prototype.localeCompare = function(other:* = undefined):int { return String(this).AS3::localeCompare(other); };
    prototype.match = function(p:* = undefined):Array { return _match(String(this), p); };
    prototype.replace = function(p:* = undefined, repl:* = undefined):String {
        return _replace(String(this), p, repl);
    };
    prototype.search = function(p:* = undefined):int { return _search(String(this), p); };
    prototype.slice = function(start:* = 0, end:* = 0x7FFFFFFF):String {
        return String(this)._slice(int(start), end === undefined ? 0x7FFFFFFF : int(end));
    };
    prototype.split = function(delim:* = undefined, limit:* = 4294967295):Array {
        if (limit === undefined) limit = 4294967295;
        return _split(String(this), delim, uint(limit));
    };
    prototype.substring = function(start:* = 0, end:* = 0x7FFFFFFF):String {
        return String(this)._substring(int(start), end === undefined ? 0x7FFFFFFF : int(end));
    };
    prototype.substr = function(start:* = 0, count:* = 0x7FFFFFFF):String {
        return String(this)._substr(int(start), count === undefined ? 0x7FFFFFFF : int(count));
    };
    prototype.toLowerCase = prototype.toLocaleLowerCase = function():String {
        return String(this).AS3::toLowerCase();
    };
    prototype.toUpperCase = prototype.toLocaleUpperCase = function():String {
        return String(this).AS3::toUpperCase();
    };
    Object._dontEnumPrototype(prototype);

    // ECMAScript code reaches the class function with the public namespace alone.
    String.public::fromCharCode = AS3::fromCharCode;
    Object(String).setPropertyIsEnumerable("fromCharCode", false);
}

}
