// Function and MethodClosure.
package {

[native(cls="FunctionClass", instance="FunctionObject", methods="auto", construct="override")]
public dynamic class Function {
    public native function get prototype():*;
    public native function set prototype(p:*):void;
    public native function get length():int;

    AS3 native function call(thisArg:* = undefined, ...args):*;
    AS3 native function apply(thisArg:* = undefined, argArray:* = undefined):*;

    // The prototype of every function: an empty function that returns undefined.
    internal static function createEmptyFunction():Function {
        return function() {};
    }

    prototype.call = function(thisArg:* = undefined, ...args):* {
        return this.AS3::apply(thisArg, args);
    };
    prototype.apply = function(thisArg:* = undefined, argArray:* = undefined):* {
        return this.AS3::apply(thisArg, argArray);
    };
    Object._dontEnumPrototype(prototype);
}

}

// A method bound to its receiver.
[native(cls="MethodClosureClass", instance="MethodClosure", methods="auto", construct="override")]
final class MethodClosure extends Function {
}
