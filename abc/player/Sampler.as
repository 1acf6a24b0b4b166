// Method tracing levels and the script sampler: the natives read the VM's
// sampler buffer; the sample objects are built here from what they read.
package tevix.trace {

public final class Trace {
    public static const OFF:int = 0;
    public static const METHODS:int = 1;
    public static const METHODS_WITH_ARGS:int = 2;
    public static const METHODS_AND_LINES:int = 3;
    public static const METHODS_AND_LINES_WITH_ARGS:int = 4;
    public static const FILE:* = 1;
    public static const LISTENER:* = 2;
    public static function setLevel(l:int, target:int = 2):* { return traceSetLevel(l, target); }
    public static function getLevel(target:int = 2):int { return traceGetLevel(target); }
    public static function setListener(f:*):* { return traceSetListener(f); }
    public static function getListener():Function { return traceGetListener(); }
}

[native("sampler_traceSetLevel")]
internal native function traceSetLevel(l:int, target:int):*;
[native("sampler_traceGetLevel")]
internal native function traceGetLevel(target:int):int;
[native("sampler_traceSetListener")]
internal native function traceSetListener(f:*):*;
[native("sampler_traceGetListener")]
internal native function traceGetListener():Function;

}

package tevix.sampler {

import tevix.utils.Proxy;
import tevix.utils.tevix_proxy;

use namespace AS3;

public final class StackFrame {
    private var m_name:String;
    public function get name():String { return m_name; }
    private var m_file:String;
    public function get file():String { return m_file; }
    private var m_line:uint;
    public function get line():uint { return m_line; }
    private var m_scriptID:Number;
    public function get scriptID():Number { return m_scriptID; }
    public function StackFrame(name:String = null, file:String = null, line:uint = 0, scriptID:Number = 0) {
        m_name = name;
        m_file = file;
        m_line = line;
        m_scriptID = scriptID;
    }
    public function toString():String {
        return name + "()" + (file != null ? "[" + file + ":" + line + "]" : "");
    }
}

public class Sample {
    private var m_time:Number;
    public function get time():Number { return m_time; }
    private var m_stack:Array;
    public function get stack():Array { return m_stack; }
    public function Sample(time:Number = 0, stack:Array = null) {
        m_time = time;
        m_stack = stack;
    }
}

// An allocation; its object is reachable through the sample only while it
// lives.
public final class NewObjectSample extends Sample {
    private var m_id:Number;
    public function get id():Number { return m_id; }
    private var m_type:Class;
    public function get type():Class { return m_type; }
    private var m_address:Number;
    private var m_tag:int;
    private var m_size:Number;
    public function NewObjectSample(time:Number = 0, stack:Array = null, id:Number = 0, type:Class = null,
                                    address:Number = 0, tag:int = 0, size:Number = 0) {
        super(time, stack);
        m_id = id;
        m_type = type;
        m_address = address;
        m_tag = tag;
        m_size = size;
    }
    public function get object():* { return m_address == 0 ? undefined : _sampleObject(m_address, id, m_tag); }
    public function get size():Number {
        if (m_size != 0) return m_size;
        var o:* = object;
        return o === undefined ? 4 : getSize(o);
    }
}

public final class DeleteObjectSample extends Sample {
    private var m_id:Number;
    public function get id():Number { return m_id; }
    private var m_size:Number;
    public function get size():Number { return m_size; }
    public function DeleteObjectSample(time:Number = 0, stack:Array = null, id:Number = 0, size:Number = 0) {
        super(time, stack);
        m_id = id;
        m_size = size;
    }
}

// The classes the sample iterator makes its objects of.
internal final class ClassFactory {
    public static const StackFrameClass:Class = StackFrame;
    public static const SampleClass:Class = Sample;
    public static const NewObjectSampleClass:Class = NewObjectSample;
    public static const DeleteObjectSampleClass:Class = DeleteObjectSample;
}

// Walks the samples buffered when it was made; ends for good once they are
// cleared or sampling restarts.
internal final class SampleIterator extends Proxy {
    private var m_state:Array;
    private var m_current:* = undefined;
    public function SampleIterator(state:Array) { m_state = state; }
    override tevix_proxy function nextNameIndex(index:int):* {
        if (m_state == null) return 0;
        var raw:Array = _nextSample(m_state);
        if (raw == null) {
            m_state = null;
            m_current = undefined;
            return 0;
        }
        m_current = build(raw);
        return index + 1;
    }
    override tevix_proxy function nextName(index:int):* { return String(index - 1); }
    override tevix_proxy function nextValue(index:int):* { return m_current; }

    // The class an object was made of. A class's prototype names the class
    // as its constructor but is a plain Object; an activation names none.
    private static function classOf(o:*):Class {
        try {
            var c:Class = o.constructor as Class;
            return c == null || o is c ? c : Object;
        } catch (e:ReferenceError) {
        }
        return null;
    }

    private static function build(raw:Array):Sample {
        var stack:Array = null;
        if (raw[2] != null) {
            stack = [];
            for each (var f:Array in raw[2]) stack.push(new ClassFactory.StackFrameClass(f[0], f[1], f[2], f[3]));
        }
        var kind:uint = raw[0];
        if (kind == 0x55555555) return new ClassFactory.SampleClass(raw[1], stack);
        if (kind == 0xDDDDDDDD) return new ClassFactory.DeleteObjectSampleClass(raw[1], stack, raw[3], raw[6]);
        var type:Class = null;
        if (kind == 0xAAAAAAAA) {
            if (raw[5] == 1) type = String;
            else if (raw[5] == 2) type = Namespace;
            else {
                var o:* = raw[4] == 0 ? undefined : _sampleObject(raw[4], raw[3], raw[5]);
                if (o is Class) type = Class;
                else if (o is Function) type = Function;
                else if (o !== undefined && o != null) type = classOf(o);
            }
            return new ClassFactory.NewObjectSampleClass(raw[1], stack, raw[3], type, raw[4], raw[5], raw[6]);
        }
        return new ClassFactory.NewObjectSampleClass(raw[1], stack, raw[3], null, 0, 0, raw[6]);
    }
}

[native("sampler_startSampling")]
public native function startSampling():void;
[native("sampler_stopSampling")]
public native function stopSampling():void;
[native("sampler_clearSamples")]
public native function clearSamples():void;
[native("sampler_pauseSampling")]
public native function pauseSampling():void;
[native("sampler_sampleInternalAllocs")]
public native function sampleInternalAllocs(b:Boolean):void;
[native("sampler_setSamplerCallback")]
internal native function _setSamplerCallback(f:Function):void;
[native("sampler_getSampleCount")]
public native function getSampleCount():Number;
[native("sampler_getSamples")]
internal native function _getSamples(cf:Class):*;
[native("sampler_nextSample")]
internal native function _nextSample(state:Array):Array;
[native("sampler_sampleObject")]
internal native function _sampleObject(address:Number, id:Number, tag:int):*;
[native("sampler_getMemberNames")]
public native function getMemberNames(o:Object, instanceNames:Boolean = false):Object;
[native("sampler_getSize")]
public native function getSize(o:*):Number;
[native("sampler_getInvocationCount")]
internal native function _getInvocationCount(obj:Object, qname:QName, type:uint):Number;
[native("sampler_isGetterSetter")]
public native function isGetterSetter(obj:Object, qname:QName):Boolean;
[native("sampler_getLexicalScopes")]
public native function getLexicalScopes(obj:Function):Array;
[native("sampler_getSavedThis")]
public native function getSavedThis(obj:Function):Object;
[native("sampler_getMasterString")]
public native function getMasterString(str:String):String;

public function getSamples():Object {
    var state:* = _getSamples(ClassFactory);
    return state === undefined ? undefined : new SampleIterator(state);
}
public function getInvocationCount(obj:Object, qname:QName):Number { return _getInvocationCount(obj, qname, 0); }
public function getGetterInvocationCount(obj:Object, qname:QName):Number { return _getInvocationCount(obj, qname, 1); }
public function getSetterInvocationCount(obj:Object, qname:QName):Number { return _getInvocationCount(obj, qname, 2); }
public function setSamplerCallback(f:Function):void { _setSamplerCallback(f); }

}
