// Number, int and uint. Construction is native (a primitive value results);
// the text forms are script over the natives of Number.
package {

[native(cls="NumberClass", methods="auto", construct="override")]
public final class Number {
    public function Number(value:* = 0) {}

    public static const NaN:Number = 0 / 0;
    public static const NEGATIVE_INFINITY:Number = -1 / 0;
    public static const POSITIVE_INFINITY:Number = 1 / 0;
    public static const MAX_VALUE:Number = 1.79769313486231570815e+308;
    public static const MIN_VALUE:Number = _minValue();

    internal static const DTOSTR_FIXED:int = 1;
    internal static const DTOSTR_PRECISION:int = 2;
    internal static const DTOSTR_EXPONENTIAL:int = 3;

    private static native function _minValue():Number;
    internal static native function _numberToString(n:Number, radix:int):String;
    internal static native function _convert(n:Number, precision:int, mode:int):String;

    AS3 static native function abs(x:Number):Number;
    AS3 static native function acos(x:Number):Number;
    AS3 static native function asin(x:Number):Number;
    AS3 static native function atan(x:Number):Number;
    AS3 static native function atan2(y:Number, x:Number):Number;
    AS3 static native function ceil(x:Number):Number;
    AS3 static native function cos(x:Number):Number;
    AS3 static native function exp(x:Number):Number;
    AS3 static native function floor(x:Number):Number;
    AS3 static native function log(x:Number):Number;
    AS3 static native function pow(x:Number, y:Number):Number;
    AS3 static native function random():Number;
    AS3 static native function round(x:Number):Number;
    AS3 static native function sin(x:Number):Number;
    AS3 static native function sqrt(x:Number):Number;
    AS3 static native function tan(x:Number):Number;
    AS3 static native function min(x:Number = Infinity, y:Number = Infinity, ...rest):Number;
    AS3 static native function max(x:Number = -Infinity, y:Number = -Infinity, ...rest):Number;

    AS3 function toString(radix:* = 10):String { return _numberToString(this, radix); }
    AS3 function valueOf():Number { return this; }
    AS3 function toFixed(fractionDigits:* = 0):String { return _convert(this, fractionDigits, DTOSTR_FIXED); }
    AS3 function toExponential(fractionDigits:* = 0):String {
        return _convert(this, fractionDigits, DTOSTR_EXPONENTIAL);
    }
    AS3 function toPrecision(precision:* = 0):String {
        if (precision === undefined) return _numberToString(this, 10);
        return _convert(this, precision, DTOSTR_PRECISION);
    }

    // The receiver of a prototype function of a number class: 0 for the
    // prototype itself, TypeError 1004 for a value not of the class.
    internal static function receiver(o:*, proto:*, type:Class, method:String):Number {
        if (o === proto) return 0;
        if (!(o is type)) Error.throwError(TypeError, 1004, method);
        return o;
    }

    // The prototype functions of Number, int and uint.
    internal static function installPrototype(proto:Object, type:Class, name:String):void {
        proto.toLocaleString = proto.toString = function(radix:* = 10):String {
            return _numberToString(receiver(this, proto, type, name + ".prototype.toString"), radix);
        };
        proto.valueOf = function():* { return receiver(this, proto, type, name + ".prototype.valueOf"); };
        proto.toFixed = function(fractionDigits:* = 0):String {
            return _convert(receiver(this, proto, type, name + ".prototype.toFixed"), fractionDigits, DTOSTR_FIXED);
        };
        proto.toExponential = function(fractionDigits:* = 0):String {
            return _convert(receiver(this, proto, type, name + ".prototype.toExponential"), fractionDigits,
                            DTOSTR_EXPONENTIAL);
        };
        proto.toPrecision = function(precision:* = 0):String {
            var n:Number = receiver(this, proto, type, name + ".prototype.toPrecision");
            if (precision === undefined) return _numberToString(n, 10);
            return _convert(n, precision, DTOSTR_PRECISION);
        };
        Object._dontEnumPrototype(proto);
    }

    installPrototype(prototype, this, "Number");
}

[native(cls="IntClass", methods="auto", construct="override")]
public final class int {
    public function int(value:* = 0) {}

    public static const MIN_VALUE:int = -2147483648;
    public static const MAX_VALUE:int = 2147483647;

    AS3 function toString(radix:* = 10):String { return Number._numberToString(this, radix); }
    AS3 function valueOf():int { return this; }
    AS3 function toFixed(fractionDigits:* = 0):String {
        return Number._convert(this, fractionDigits, Number.DTOSTR_FIXED);
    }
    AS3 function toExponential(fractionDigits:* = 0):String {
        return Number._convert(this, fractionDigits, Number.DTOSTR_EXPONENTIAL);
    }
    AS3 function toPrecision(precision:* = 0):String {
        if (precision === undefined) return Number._numberToString(this, 10);
        return Number._convert(this, precision, Number.DTOSTR_PRECISION);
    }


    Number.installPrototype(prototype, this, "int");
}

[native(cls="UIntClass", methods="auto", construct="override")]
public final class uint {
    public function uint(value:* = 0) {}

    public static const MIN_VALUE:uint = 0;
    public static const MAX_VALUE:uint = 4294967295;

    AS3 function toString(radix:* = 10):String { return Number._numberToString(this, radix); }
    AS3 function valueOf():uint { return this; }
    AS3 function toFixed(fractionDigits:* = 0):String {
        return Number._convert(this, fractionDigits, Number.DTOSTR_FIXED);
    }
    AS3 function toExponential(fractionDigits:* = 0):String {
        return Number._convert(this, fractionDigits, Number.DTOSTR_EXPONENTIAL);
    }
    AS3 function toPrecision(precision:* = 0):String {
        if (precision === undefined) return Number._numberToString(this, 10);
        return Number._convert(this, precision, Number.DTOSTR_PRECISION);
    }


    Number.installPrototype(prototype, this, "uint");
}

}
