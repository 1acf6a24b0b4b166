// Object and Class. This is the block's entry script: the VM builds the
// Object and Class types over it before anything else runs.
package {

[native(cls="ObjectClass", methods="auto", construct="override")]
public dynamic class Object {
    private static native function _hasOwnProperty(o:*, V:String):Boolean;
    private static native function _propertyIsEnumerable(o:*, V:String):Boolean;
    private static native function _setPropertyIsEnumerable(o:*, V:String, enumerable:Boolean):void;
    private static native function _isPrototypeOf(o:*, V:*):Boolean;
    private static native function _toString(o:*):String;

    // Hides the functions a class script put on a prototype from for-in.
    internal static function _dontEnumPrototype(proto:Object):void {
        for (var name:String in proto) _setPropertyIsEnumerable(proto, name, false);
    }

    AS3 function isPrototypeOf(V:* = undefined):Boolean { return _isPrototypeOf(this, V); }
    AS3 function hasOwnProperty(V:* = undefined):Boolean { return _hasOwnProperty(this, V); }
    AS3 function propertyIsEnumerable(V:* = undefined):Boolean { return _propertyIsEnumerable(this, V); }

    // Run by the script once Function exists: the class initializer runs
    // while the toplevel is still being built, before functions can be made.
    internal static function _initPrototype():void {
        prototype.hasOwnProperty = function(V:* = undefined):Boolean { return _hasOwnProperty(this, V); };
        prototype.propertyIsEnumerable = function(V:* = undefined):Boolean { return _propertyIsEnumerable(this, V); };
        prototype.setPropertyIsEnumerable = function(name:String, enumerable:Boolean):void {
            _setPropertyIsEnumerable(this, name, enumerable);
        };
        prototype.isPrototypeOf = function(V:* = undefined):Boolean { return _isPrototypeOf(this, V); };
        prototype.toString = function():String { return _toString(this); };
        // The receiver's own text: its toString, whatever that is.
        prototype.toLocaleString = function():String { return this.toString(); };
        prototype.valueOf = function():* { return this; };
        _dontEnumPrototype(prototype);
    }
}

[native(cls="ClassClass", instance="ClassClosure", methods="auto", construct="override")]
public dynamic class Class {
    public native function get prototype():*;
}

Object._initPrototype();

}
