// Namespace values. Construction and calls are native; the instances are
// the VM's namespaces themselves.
package {

[native(cls="NamespaceClass", instance="Namespace", methods="auto", construct="override")]
public final class Namespace {
    public function Namespace(prefix:* = undefined, uri:* = undefined) {}

    public native function get prefix():*;
    public native function get uri():String;

    AS3 function valueOf():String { return uri; }
    AS3 function toString():String { return uri; }

    prototype.toString = prototype.valueOf = function():String {
        if (this === prototype) return "";
        if (!(this is Namespace)) Error.throwError(TypeError, 1004, "Namespace.prototype.toString");
        return Namespace(this).uri;
    };
    Object._dontEnumPrototype(prototype);
}

}
