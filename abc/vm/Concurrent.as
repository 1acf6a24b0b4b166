// Mutex and Condition of the tevix.concurrent package: their state is shared
// between workers and lives outside the collector; the natives do the
// locking, these wrappers turn refusals into errors.
package tevix.concurrent {

import tevix.errors.IllegalOperationError;

[native(cls="MutexClass", instance="MutexObject", methods="auto")]
public final class Mutex {
    public function Mutex() { ctor(); }

    private native function ctor():void;
    public native function lock():void;
    public native function tryLock():Boolean;
    public native function unlock():void;
}

[native(cls="ConditionClass", instance="ConditionObject", methods="auto")]
public final class Condition {
    public function Condition(mutex:Mutex) {
        if (mutex == null) raise(Error, 1519);
        ctor(mutex);
    }

    private native function ctor(mutex:Mutex):void;
    public native function get mutex():Mutex;
    private native function notifyImpl():Boolean;
    private native function notifyAllImpl():Boolean;
    private native function waitImpl(timeout:Number):Boolean;

    // -1 waits without limit; other negative values (and NaN) are refused.
    public function wait(timeout:Number = -1):Boolean {
        if (timeout != -1 && !(timeout >= 0)) raise(ArgumentError, 1515, String(timeout));
        return waitImpl(timeout);
    }

    public function notify():void {
        if (!notifyImpl()) raise(IllegalOperationError, 1516);
    }

    public function notifyAll():void {
        if (!notifyAllImpl()) raise(IllegalOperationError, 1517);
    }

    // The error of `id` with "%1" replaced by `arg`.
    private static function raise(type:Class, id:int, arg:String = ""):void {
        var text:String = Error.getErrorMessage(id);
        var at:int = text.AS3::indexOf("%1");
        if (at >= 0) text = text.AS3::substring(0, at) + arg + text.AS3::substring(at + 2);
        throw new type(text, id);
    }
}

}

// Atomic access to the domain memory for code shared between workers.
package avm2.intrinsics.memory {

// Stores `newVal` at the word `addr` when it holds `expectedVal`; returns
// `expectedVal` on success, else the word read.
[native("casi32")]
public native function casi32(addr:int, expectedVal:int, newVal:int):int;

// A full memory barrier.
[native("mfence")]
public native function mfence():void;

}
