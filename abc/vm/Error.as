// Error and the VM's native error classes. An error carries its message,
// its name and an error id; the class objects of the subclasses give them a
// plain prototype whose name is the class name.
package {

[native(cls="ErrorClass", instance="ErrorObject", methods="auto")]
public dynamic class Error {
    public var message:*;
    public var name:*;
    private var _errorID:int;

    public function Error(message:* = "", id:* = 0) {
        this.message = message;
        this._errorID = id;
        this.name = prototype.name;
    }

    public function get errorID():int { return _errorID; }
    public native function getStackTrace():String;
    public static native function getErrorMessage(index:int):String;

    // Throws a new error of the given class with the text of the error id,
    // "%1" to "%3" replaced by the arguments.
    internal static function throwError(type:Class, index:uint, ...args):* {
        var text:String = getErrorMessage(index);
        var out:String = "";
        for (var i:int = 0, n:int = text.length; i < n; i++) {
            var c:String = text.AS3::charAt(i);
            if (c != "%") {
                out += c;
                continue;
            }
            var k:int = i + 1 < n ? int(text.AS3::charCodeAt(i + 1)) - 0x31 : -1;
            if (k >= 0 && k < 3 && k < int(args.length)) out += String(args[k]);
            i++;
        }
        throw new type(out, index);
    }

    prototype.name = "Error";
    prototype.message = "Error";
    prototype.toString = function():String {
        var e:* = this;
        return e.message !== "" ? e.name + ": " + e.message : e.name;
    };
    Object._dontEnumPrototype(prototype);
}

[native(cls="DefinitionErrorClass", methods="auto")]
public dynamic class DefinitionError extends Error {
    public function DefinitionError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "DefinitionError";
}

[native(cls="EvalErrorClass", methods="auto")]
public dynamic class EvalError extends Error {
    public function EvalError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "EvalError";
}

[native(cls="RangeErrorClass", methods="auto")]
public dynamic class RangeError extends Error {
    public function RangeError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "RangeError";
}

[native(cls="ReferenceErrorClass", methods="auto")]
public dynamic class ReferenceError extends Error {
    public function ReferenceError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "ReferenceError";
}

[native(cls="SecurityErrorClass", methods="auto")]
public dynamic class SecurityError extends Error {
    public function SecurityError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "SecurityError";
}

[native(cls="SyntaxErrorClass", methods="auto")]
public dynamic class SyntaxError extends Error {
    public function SyntaxError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "SyntaxError";
}

[native(cls="TypeErrorClass", methods="auto")]
public dynamic class TypeError extends Error {
    public function TypeError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "TypeError";
}

[native(cls="URIErrorClass", methods="auto")]
public dynamic class URIError extends Error {
    public function URIError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "URIError";
}

[native(cls="VerifyErrorClass", methods="auto")]
public dynamic class VerifyError extends Error {
    public function VerifyError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "VerifyError";
}

[native(cls="UninitializedErrorClass", methods="auto")]
public dynamic class UninitializedError extends Error {
    public function UninitializedError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "UninitializedError";
}

[native(cls="ArgumentErrorClass", methods="auto")]
public dynamic class ArgumentError extends Error {
    public function ArgumentError(message:* = "", id:* = 0) {
        super(message, id);
        this.name = prototype.name;
    }
    prototype.name = "ArgumentError";
}

}
