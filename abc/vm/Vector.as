// Vector: the generic class, which only applies to a type argument, and the
// four specialised classes (elements of type *, or a class; int; uint;
// Number). Storage and element access are native; the methods below are
// script over a few natives, shared by the four classes as static functions
// of Vector.
package __AS3__.vec {

[native(cls="VectorClass", methods="auto", construct="override")]
public final class Vector {
    // Hides the functions a class script put on a prototype from for-in.
    internal static native function _dontEnumPrototype(proto:Object):void;

    // The methods of the four specialised classes, written once.

    // A slice bound mapped onto 0..len: NaN is 0, a negative one counts from the end.
    internal static function vectorClamp(v:Number, len:uint):uint {
        if (v != v) return 0;
        if (v < 0) {
            v += len;
            return v > 0 ? uint(v) : 0;
        }
        return v > len ? len : uint(v);
    }

    internal static function objectOrNull(x:*):* { return x is Object ? x : null; }

    internal static function vectorMapResult(r:*):* { return bugzilla(574600) ? r : undefined; }

    // Every element as text, null and undefined included.
    internal static function vectorJoin(v:*, sep:String):String {
        var out:String = "";
        for (var i:uint = 0, n:uint = v.length; i < n; i++) {
            if (i > 0) out += sep;
            out += String(v[i]);
        }
        return out;
    }

    internal static function vectorToLocaleString(v:*):String {
        var out:String = "";
        for (var i:uint = 0, n:uint = v.length; i < n; i++) {
            if (i > 0) out += ",";
            var x:* = v[i];
            if (x != null) out += x.toLocaleString();
        }
        return out;
    }

    internal static function vectorSlice(v:*, start:Number, end:Number):* {
        var len:uint = v.length;
        var s:uint = vectorClamp(start, len);
        var e:uint = vectorClamp(end, len);
        if (e < s) e = s;
        var r:* = v.newThisType();
        r._spliceHelper(0, e - s, 0, v, s);
        return r;
    }

    internal static function vectorSplice(v:*, start:Number, deleteCount:Number, items:Array):* {
        var len:uint = v.length;
        var s:uint = vectorClamp(start, len);
        var d:uint = vectorClamp(deleteCount, len - s);
        var removed:* = v.newThisType();
        removed._spliceHelper(0, d, 0, v, s);
        v._spliceHelper(s, items.length, d, items, 0);
        return removed;
    }

    internal static function vectorConcat(v:*, items:Array, cast:Function):* {
        var r:* = v.newThisType();
        r._spliceHelper(0, v.length, 0, v, 0);
        var atEnd:Boolean = bugzilla(504525);
        for (var i:uint = 0, n:uint = items.length; i < n; i++) {
            var x:* = cast(items[i]);
            r._spliceHelper(atEnd ? r.length : v.length, x.length, 0, x, 0);
        }
        return r;
    }

    internal static function vectorIndexOf(v:*, x:*, from:Number):Number {
        for (var i:uint = vectorClamp(from, v.length), n:uint = v.length; i < n; i++)
            if (v[i] === x) return i;
        return -1;
    }

    internal static function vectorLastIndexOf(v:*, x:*, from:Number):Number {
        var len:uint = v.length;
        var i:Number = vectorClamp(from, len);
        if (i == len) i--;
        for (; i >= 0; i--)
            if (v[i] === x) return i;
        return -1;
    }

    internal static function vectorInstallPrototype(p:Object):void {
        p.push = function(...args):uint { return this.AS3::push.apply(this, args); };
        p.unshift = function(...args):uint { return this.AS3::unshift.apply(this, args); };
        p.pop = function():* { return this.AS3::pop(); };
        p.shift = function():* { return this.AS3::shift(); };
        p.toString = function():String { return this.AS3::toString(); };
        p.toLocaleString = function():String { return this.AS3::toLocaleString(); };
        p.join = function(sep:* = undefined):String { return this.AS3::join(sep === undefined ? "," : sep); };
        p.concat = function(...args):* { return this.AS3::concat.apply(this, args); };
        p.every = function(callback:*, thisObject:* = null):Boolean { return this.AS3::every(callback, thisObject); };
        p.filter = function(callback:*, thisObject:* = null):* { return this.AS3::filter(callback, thisObject); };
        p.forEach = function(callback:*, thisObject:* = null):void { this.AS3::forEach(callback, thisObject); };
        p.map = function(callback:*, thisObject:* = null):* { return this.AS3::map(callback, thisObject); };
        p.some = function(callback:*, thisObject:* = null):Boolean { return this.AS3::some(callback, thisObject); };
        p.indexOf = function(x:* = undefined, from:* = 0):Number { return this.AS3::indexOf(x, from); };
        p.lastIndexOf = function(x:* = undefined, from:* = 2147483647):Number { return this.AS3::lastIndexOf(x, from); };
        p.reverse = function():* { return this.AS3::reverse(); };
        p.slice = function(start:* = 0, end:* = 2147483647):* { return this.AS3::slice(start, end); };
        p.sort = function(comparefn:* = undefined):* { return this.AS3::sort(comparefn); };
        p.splice = function(...args):* { return this.AS3::splice.apply(this, args); };
        _dontEnumPrototype(p);
    }
}

[native(cls="ObjectVectorClass", instance="ObjectVectorObject", methods="auto", construct="override")]
internal final class Vector$object {
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _sort(o:*, args:Array):*;
    public static function castToThisType(x:*):Vector$object { return x; }

    public native function get length():uint;
    public native function set length(value:uint):void;
    public native function get fixed():Boolean;
    public native function set fixed(f:Boolean):void;
    AS3 native function push(...args):uint;
    AS3 native function unshift(...args):uint;
    AS3 native function pop():*;
    AS3 native function shift():*;
    internal native function _reverse():void;
    internal native function newThisType():Vector$object;
    internal native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
    internal native function _map(callback:Function, thisObject:*):Vector$object;
    internal native function _filter(callback:Function, thisObject:*):Vector$object;

    AS3 function toString():String { return Vector.vectorJoin(this, ","); }
    AS3 function toLocaleString():String { return Vector.vectorToLocaleString(this); }
    AS3 function join(sep:String = ","):String { return Vector.vectorJoin(this, sep); }
    AS3 function every(callback:Function, thisObject:* = null):Boolean { return _every(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function forEach(callback:Function, thisObject:* = null):void { _forEach(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function some(callback:Function, thisObject:* = null):Boolean { return _some(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function filter(callback:Function, thisObject:* = null):Vector$object { return _filter(callback, thisObject); }
    AS3 function map(callback:Function, thisObject:* = null):* { return Vector.vectorMapResult(_map(callback, Vector.objectOrNull(thisObject))); }
    AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$object { return Vector.vectorSlice(this, start, end); }
    AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$object { return Vector.vectorSplice(this, start, deleteCount, items); }
    AS3 function concat(...items):Vector$object { return Vector.vectorConcat(this, items, castToThisType); }
    AS3 function indexOf(x:*, from:Number = 0):Number { return Vector.vectorIndexOf(this, x, from); }
    AS3 function lastIndexOf(x:*, from:Number = 2147483647):Number { return Vector.vectorLastIndexOf(this, x, from); }
    AS3 function reverse():Vector$object { _reverse(); return this; }
    AS3 function sort(comparefn:*):Vector$object { _sort(this, [comparefn]); return this; }

    Vector.vectorInstallPrototype(prototype);
}

[native(cls="IntVectorClass", instance="IntVectorObject", methods="auto", construct="override")]
internal final class Vector$int {
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _sort(o:*, args:Array):*;
    public static function castToThisType(x:*):Vector$int { return x; }

    public native function get length():uint;
    public native function set length(value:uint):void;
    public native function get fixed():Boolean;
    public native function set fixed(f:Boolean):void;
    AS3 native function push(...args):uint;
    AS3 native function unshift(...args):uint;
    AS3 native function pop():*;
    AS3 native function shift():*;
    internal native function _reverse():void;
    internal native function newThisType():Vector$int;
    internal native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
    internal native function _map(callback:Function, thisObject:*):Vector$int;
    internal native function _filter(callback:Function, thisObject:*):Vector$int;

    AS3 function toString():String { return Vector.vectorJoin(this, ","); }
    AS3 function toLocaleString():String { return Vector.vectorToLocaleString(this); }
    AS3 function join(sep:String = ","):String { return Vector.vectorJoin(this, sep); }
    AS3 function every(callback:Function, thisObject:* = null):Boolean { return _every(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function forEach(callback:Function, thisObject:* = null):void { _forEach(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function some(callback:Function, thisObject:* = null):Boolean { return _some(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function filter(callback:Function, thisObject:* = null):Vector$int { return _filter(callback, thisObject); }
    AS3 function map(callback:Function, thisObject:* = null):* { return Vector.vectorMapResult(_map(callback, Vector.objectOrNull(thisObject))); }
    AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$int { return Vector.vectorSlice(this, start, end); }
    AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$int { return Vector.vectorSplice(this, start, deleteCount, items); }
    AS3 function concat(...items):Vector$int { return Vector.vectorConcat(this, items, castToThisType); }
    AS3 function indexOf(x:int, from:Number = 0):Number { return Vector.vectorIndexOf(this, x, from); }
    AS3 function lastIndexOf(x:int, from:Number = 2147483647):Number { return Vector.vectorLastIndexOf(this, x, from); }
    AS3 function reverse():Vector$int { _reverse(); return this; }
    AS3 function sort(comparefn:*):Vector$int { _sort(this, [comparefn]); return this; }

    Vector.vectorInstallPrototype(prototype);
}

[native(cls="UIntVectorClass", instance="UIntVectorObject", methods="auto", construct="override")]
internal final class Vector$uint {
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _sort(o:*, args:Array):*;
    public static function castToThisType(x:*):Vector$uint { return x; }

    public native function get length():uint;
    public native function set length(value:uint):void;
    public native function get fixed():Boolean;
    public native function set fixed(f:Boolean):void;
    AS3 native function push(...args):uint;
    AS3 native function unshift(...args):uint;
    AS3 native function pop():*;
    AS3 native function shift():*;
    internal native function _reverse():void;
    internal native function newThisType():Vector$uint;
    internal native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
    internal native function _map(callback:Function, thisObject:*):Vector$uint;
    internal native function _filter(callback:Function, thisObject:*):Vector$uint;

    AS3 function toString():String { return Vector.vectorJoin(this, ","); }
    AS3 function toLocaleString():String { return Vector.vectorToLocaleString(this); }
    AS3 function join(sep:String = ","):String { return Vector.vectorJoin(this, sep); }
    AS3 function every(callback:Function, thisObject:* = null):Boolean { return _every(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function forEach(callback:Function, thisObject:* = null):void { _forEach(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function some(callback:Function, thisObject:* = null):Boolean { return _some(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function filter(callback:Function, thisObject:* = null):Vector$uint { return _filter(callback, thisObject); }
    AS3 function map(callback:Function, thisObject:* = null):* { return Vector.vectorMapResult(_map(callback, Vector.objectOrNull(thisObject))); }
    AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$uint { return Vector.vectorSlice(this, start, end); }
    AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$uint { return Vector.vectorSplice(this, start, deleteCount, items); }
    AS3 function concat(...items):Vector$uint { return Vector.vectorConcat(this, items, castToThisType); }
    AS3 function indexOf(x:uint, from:Number = 0):Number { return Vector.vectorIndexOf(this, x, from); }
    AS3 function lastIndexOf(x:uint, from:Number = 2147483647):Number { return Vector.vectorLastIndexOf(this, x, from); }
    AS3 function reverse():Vector$uint { _reverse(); return this; }
    AS3 function sort(comparefn:*):Vector$uint { _sort(this, [comparefn]); return this; }

    Vector.vectorInstallPrototype(prototype);
}

[native(cls="DoubleVectorClass", instance="DoubleVectorObject", methods="auto", construct="override")]
internal final class Vector$double {
    private static native function _every(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _forEach(o:*, callback:Function, thisObject:*):void;
    private static native function _some(o:*, callback:Function, thisObject:*):Boolean;
    private static native function _sort(o:*, args:Array):*;
    public static function castToThisType(x:*):Vector$double { return x; }

    public native function get length():uint;
    public native function set length(value:uint):void;
    public native function get fixed():Boolean;
    public native function set fixed(f:Boolean):void;
    AS3 native function push(...args):uint;
    AS3 native function unshift(...args):uint;
    AS3 native function pop():*;
    AS3 native function shift():*;
    internal native function _reverse():void;
    internal native function newThisType():Vector$double;
    internal native function _spliceHelper(insertPoint:uint, insertCount:uint, deleteCount:uint, args:*, offset:int):void;
    internal native function _map(callback:Function, thisObject:*):Vector$double;
    internal native function _filter(callback:Function, thisObject:*):Vector$double;

    AS3 function toString():String { return Vector.vectorJoin(this, ","); }
    AS3 function toLocaleString():String { return Vector.vectorToLocaleString(this); }
    AS3 function join(sep:String = ","):String { return Vector.vectorJoin(this, sep); }
    AS3 function every(callback:Function, thisObject:* = null):Boolean { return _every(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function forEach(callback:Function, thisObject:* = null):void { _forEach(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function some(callback:Function, thisObject:* = null):Boolean { return _some(this, callback, Vector.objectOrNull(thisObject)); }
    AS3 function filter(callback:Function, thisObject:* = null):Vector$double { return _filter(callback, thisObject); }
    AS3 function map(callback:Function, thisObject:* = null):* { return Vector.vectorMapResult(_map(callback, Vector.objectOrNull(thisObject))); }
    AS3 function slice(start:Number = 0, end:Number = 2147483647):Vector$double { return Vector.vectorSlice(this, start, end); }
    AS3 function splice(start:Number, deleteCount:Number, ...items):Vector$double { return Vector.vectorSplice(this, start, deleteCount, items); }
    AS3 function concat(...items):Vector$double { return Vector.vectorConcat(this, items, castToThisType); }
    AS3 function indexOf(x:Number, from:Number = 0):Number { return Vector.vectorIndexOf(this, x, from); }
    AS3 function lastIndexOf(x:Number, from:Number = 2147483647):Number { return Vector.vectorLastIndexOf(this, x, from); }
    AS3 function reverse():Vector$double { _reverse(); return this; }
    AS3 function sort(comparefn:*):Vector$double { _sort(this, [comparefn]); return this; }

    Vector.vectorInstallPrototype(prototype);
}

}
