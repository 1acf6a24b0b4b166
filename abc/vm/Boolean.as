// Boolean values. Construction and calls are native (ToBoolean).
package {

[native(cls="BooleanClass", methods="auto", construct="override")]
public final class Boolean {
    public function Boolean(value:* = undefined) {}

    AS3 function toString():String { return this ? "true" : "false"; }
    AS3 function valueOf():Boolean { return this; }

    prototype.toString = function():String {
        if (this === prototype) return "false";
        if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.toString");
        return this ? "true" : "false";
    };
    prototype.valueOf = function():* {
        if (this === prototype) return false;
        if (!(this is Boolean)) Error.throwError(TypeError, 1004, "Boolean.prototype.valueOf");
        return this;
    };
    Object._dontEnumPrototype(prototype);
}

}
