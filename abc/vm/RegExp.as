// Regular expressions over PCRE. Construction, the flags, lastIndex and exec
// are native; test, toString and the prototype functions are script.
package {

[native(cls="RegExpClass", instance="RegExpObject", methods="auto", construct="override")]
public dynamic class RegExp {
    public static const length:int = 1;

    public function RegExp(pattern:* = undefined, options:* = undefined) {}

    public native function get source():String;
    public native function get global():Boolean;
    public native function get ignoreCase():Boolean;
    public native function get multiline():Boolean;
    public native function get dotall():Boolean;
    public native function get extended():Boolean;
    public native function get lastIndex():int;
    public native function set lastIndex(i:int):void;

    AS3 native function exec(s:String = ""):Object;
    AS3 function test(s:String = ""):Boolean { return this.AS3::exec(s) != null; }

    private static function receiver(o:*):RegExp { return o; }

    prototype.toString = function():String {
        var r:RegExp = receiver(this);
        var out:String = "/" + r.source + "/";
        if (r.global) out += "g";
        if (r.ignoreCase) out += "i";
        if (r.multiline) out += "m";
        if (r.dotall) out += "s";
        if (r.extended) out += "x";
        return out;
    };
    prototype.exec = function(s:* = ""):* { return receiver(this).AS3::exec(String(s)); };
    prototype.test = function(s:* = ""):Boolean { return receiver(this).AS3::test(String(s)); };
    Object._dontEnumPrototype(prototype);
}

}
