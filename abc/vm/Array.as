// Array. Element storage and the heavy methods are native; the public
// methods are script that forwards to them, and the prototype functions
// work on any object through the generic natives.
package {

[native(cls="ArrayClass", instance="ArrayObject", methods="auto")]
public dynamic class Array {
    public static const CASEINSENSITIVE:uint = 1;
    public static const DESCENDING:uint = 2;
    public static const UNIQUESORT:uint = 4;
    public static const RETURNINDEXEDARRAY:uint = 8;
    public static const NUMERIC:uint = 16;
    public static const length:int = 1;

    public native function get length():uint;
    public native function set length(newLength:uint):void;
    AS3 native function pop():*;
    AS3 native function push(...args):uint;
    AS3 native function unshift(...args):uint;

    private static native function _pop(o:*):*;
    private static native function _reverse(o:*):*;
    private static native function _concat(o:*, args:Array):Array;
    private static native function _shift(o:*):*;
    private static native function _slice(o:*, A:Number, B:Number):Array;
    private static native function _unshift(o:*, args:Array):uint;
    private static native function _splice(o:*, args:Array):Array;
    private static native function _sort(o:*, args:Array):*;
    private static native function _sortOn(o:*, names:*, options:*):*;
    private static native function _indexOf(o:*, x:*, fromIndex:int):int;
    private static native function _lastIndexOf(o:*, x:*, fromIndex:int = 0):int;
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _filter(o:*, callback:Function, thisObject:*):Array;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _map(o:*, callback:Function, thisObject:*):Array;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;

    // One Number argument is the length; anything else lists the elements.
    public function Array(...args) {
        var n:uint = args.length;
        if (n == 1 && (args[0] is Number)) {
            var dlen:Number = args[0];
            var ulen:uint = dlen;
            if (ulen != dlen) Error.throwError(RangeError, 1005, dlen);
            this.length = ulen;
            return;
        }
        for (var i:uint = 0; i < n; i++) this[i] = args[i];
    }

    // Elements 0 .. length-1 as text, null and undefined adding nothing.
    private static function _join(o:*, sep:*, locale:Boolean):String {
        var s:String = sep === undefined ? "," : String(sep);
        var out:String = "";
        var n:uint = uint(o.length);
        for (var i:uint = 0; i < n; i++) {
            var x:* = o[i];
            if (x != null) out += locale ? x.toLocaleString() : String(x);
            if (i + 1 < n) out += s;
        }
        return out;
    }

    // unshift on an object that is not an Array: move the elements up by the
    // argument count (absent ones stay absent), then store the arguments.
    private static function _genericUnshift(o:*, args:Array):uint {
        var len:uint = uint(o.length);
        var argc:uint = args.length;
        for (var k:uint = len; k > 0; k--) {
            var from:uint = k - 1;
            var to:Number = from + argc;
            if (from in o) o[to] = o[from];
            else delete o[to];
        }
        for (var j:uint = 0; j < argc; j++) o[j] = args[j];
        o.length = len + argc;
        return len + argc;
    }

    // push on any object: store at length, length+1, ... and set the length.
    private static function _genericPush(o:*, args:Array):uint {
        var n:uint = uint(o.length);
        for (var i:uint = 0, argc:uint = args.length; i < argc; i++) o[n++] = args[i];
        o.length = n;
        return n;
    }

    AS3 function join(sep:* = undefined):String { return _join(this, sep, false); }
    AS3 function concat(...args):Array { return _concat(this, args); }
    AS3 function reverse():Array { return _reverse(this); }
    AS3 function shift():* { return _shift(this); }
    AS3 function slice(A:* = 0, B:* = 4294967295):Array { return _slice(this, Number(A), Number(B)); }
    AS3 function splice(...args):* {
        if (!args.length) return undefined;
        return _splice(this, args);
    }
    AS3 function sort(...args):* { return _sort(this, args); }
    AS3 function sortOn(names:*, options:* = 0, ...ignored):* { return _sortOn(this, names, options); }
    AS3 function indexOf(searchElement:*, fromIndex:* = 0):int { return _indexOf(this, searchElement, int(fromIndex)); }
    AS3 function lastIndexOf(searchElement:*, fromIndex:* = 0x7FFFFFFF):int {
        return _lastIndexOf(this, searchElement, int(fromIndex));
    }
    AS3 function every(callback:Function, thisObject:* = null):Boolean { return _every(this, callback, thisObject); }
    AS3 function filter(callback:Function, thisObject:* = null):Array { return _filter(this, callback, thisObject); }
    AS3 function forEach(callback:Function, thisObject:* = null):void { _forEach(this, callback, thisObject); }
    AS3 function map(callback:Function, thisObject:* = null):Array { return _map(this, callback, thisObject); }
    AS3 function some(callback:Function, thisObject:* = null):Boolean { return _some(this, callback, thisObject); }

    prototype.join = function(sep:* = undefined):String { return _join(this, sep, false); };
    prototype.toString = function():String { return _join(this, ",", false); };
    prototype.toLocaleString = function():String { return _join(this, ",", true); };
    prototype.pop = function():* { return _pop(this); };
    prototype.push = function(...args):uint { return _genericPush(this, args); };
    prototype.unshift = function(...args):uint {
        if (this is Array) return _unshift(this, args);
        return _genericUnshift(this, args);
    };
    prototype.concat = function(...args):Array { return _concat(this, args); };
    prototype.reverse = function():* { return _reverse(this); };
    prototype.shift = function():* { return _shift(this); };
    prototype.slice = function(A:* = 0, B:* = 4294967295):Array { return _slice(this, Number(A), Number(B)); };
    prototype.splice = function(...args):* {
        if (!args.length) return undefined;
        return _splice(this, args);
    };
    prototype.sort = function(...args):* { return _sort(this, args); };
    prototype.sortOn = function(names:*, options:* = 0, ...ignored):* { return _sortOn(this, names, options); };
    prototype.indexOf = function(searchElement:*, fromIndex:* = 0):int {
        return _indexOf(this, searchElement, int(fromIndex));
    };
    prototype.lastIndexOf = function(searchElement:*, fromIndex:* = 0x7FFFFFFF):int {
        return _lastIndexOf(this, searchElement, int(fromIndex));
    };
    prototype.every = function(callback:Function, thisObject:* = null):Boolean {
        return _every(this, callback, thisObject);
    };
    prototype.filter = function(callback:Function, thisObject:* = null):Array {
        return _filter(this, callback, thisObject);
    };
    prototype.forEach = function(callback:Function, thisObject:* = null):void { _forEach(this, callback, thisObject); };
    prototype.map = function(callback:Function, thisObject:* = null):Array { return _map(this, callback, thisObject); };
    prototype.some = function(callback:Function, thisObject:* = null):Boolean {
        return _some(this, callback, thisObject);
    };
    Object._dontEnumPrototype(prototype);
}

}
