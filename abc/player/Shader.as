// The shader classes. ShaderData reads the byte code once (natively) and
// shows its metadata, parameters and inputs as properties; running a shader
// reads the slots of these objects natively (api/display/ShaderGlue.cpp), so
// the order of their variables is fixed. A ShaderJob computes its output
// when it starts; the target receives it at once with start(true), else at
// the next frame, with a "complete" ShaderEvent.
package tevix.display {

import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.ShaderEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;
use namespace AS3;

// [name, [key, value, ...] kernel metadata, parameters, inputs]; a parameter
// is [name, type, qualifier, index, [key, value, ...], value], an input
// [name, index, channels]. Null when the byte code cannot be read.
[native("shader_describe")]
internal native function shaderDescribe(code:ByteArray):Array;
// Runs the shader into out: float channels, or premultiplied pixels for a
// bitmap. The output's channel count, or a negative code: -1 no program,
// -2 size or memory, -16 - i input i missing, -32 - i input i too short,
// -48 - i input i without a valid size.
[native("shader_compute")]
internal native function shaderCompute(shader:Object, bitmap:Boolean, width:int, height:int, out:ByteArray):int;
// Copies a computed output into its target.
[native("shader_publish")]
internal native function shaderPublish(buffer:ByteArray, target:Object, channels:int, width:int, height:int):void;

public final class ShaderPrecision {
    public static const FULL:String = "full";
    public static const FAST:String = "fast";
}

public final class ShaderParameterType {
    public static const FLOAT:String = "float";
    public static const FLOAT2:String = "float2";
    public static const FLOAT3:String = "float3";
    public static const FLOAT4:String = "float4";
    public static const INT:String = "int";
    public static const INT2:String = "int2";
    public static const INT3:String = "int3";
    public static const INT4:String = "int4";
    public static const BOOL:String = "bool";
    public static const BOOL2:String = "bool2";
    public static const BOOL3:String = "bool3";
    public static const BOOL4:String = "bool4";
    public static const MATRIX2X2:String = "matrix2x2";
    public static const MATRIX3X3:String = "matrix3x3";
    public static const MATRIX4X4:String = "matrix4x4";
}

public class Shader {
    player_internal var _data:ShaderData = null;
    player_internal var _precision:int = 0;

    public function Shader(code:ByteArray = null) {
        if (code != null) byteCode = code;
    }

    public function set byteCode(code:ByteArray):void { _data = new ShaderData(code); }
    public function get data():ShaderData { return _data; }
    public function set data(v:ShaderData):void { _data = v; }

    public function get precisionHint():String { return _precision == 1 ? ShaderPrecision.FAST : ShaderPrecision.FULL; }
    public function set precisionHint(v:String):void {
        if (v == ShaderPrecision.FULL) _precision = 0;
        else if (v == ShaderPrecision.FAST) _precision = 1;
        else PlayerGlue.throwError(ArgumentError, 2004);
    }
}

public final dynamic class ShaderData {
    player_internal var _code:ByteArray = null;
    player_internal var _params:Array = null; // by parameter index
    player_internal var _inputs:Array = null; // by input index

    public function ShaderData(byteCode:ByteArray) {
        _setByteCode(byteCode);
    }

    private function _setByteCode(code:ByteArray):void {
        if (code == null) PlayerGlue.throwError(TypeError, 2007, "byteCode");
        // A copy: later writes to the caller's bytes do not change the shader.
        var copy:ByteArray = new ByteArray();
        copy.writeBytes(code);
        _code = copy;
        _params = [];
        _inputs = [];
        var d:Array = shaderDescribe(copy);
        if (d == null) return; // unreadable: nothing to show, and running it throws 2171
        if (d[0] != "") this["name"] = d[0];
        var meta:Array = d[1], i:int;
        for (i = 0; i + 1 < meta.length; i += 2) this[meta[i]] = meta[i + 1];
        var params:Array = d[2], shown:int = 0;
        for (i = 0; i < params.length; i++) {
            var p:Array = params[i];
            // The output and the names the compiler keeps for itself stay hidden.
            if (p[2] != 1 || String(p[0]).charAt(0) == "_") continue;
            var sp:ShaderParameter = new ShaderParameter();
            sp._type = p[1];
            sp._index = shown++;
            var pm:Array = p[4];
            for (var k:int = 0; k + 1 < pm.length; k += 2) sp[pm[k]] = pm[k + 1];
            sp._value = p[5];
            _params[p[3]] = sp;
            this[p[0]] = sp;
        }
        var inputs:Array = d[3];
        for (i = 0; i < inputs.length; i++) {
            var t:Array = inputs[i];
            var si:ShaderInput = new ShaderInput();
            si._name = t[0];
            si._index = t[1];
            si._channels = t[2];
            _inputs[t[1]] = si;
            this[t[0]] = si;
        }
    }
}

public final dynamic class ShaderInput {
    player_internal var _input:Object = null;
    player_internal var _width:int = 0;
    player_internal var _height:int = 0;
    player_internal var _channels:int = 0;
    player_internal var _index:int = 0;
    player_internal var _name:String = "";

    public function ShaderInput() {}

    public function get input():Object { return _input; }
    public function set input(v:Object):void {
        if (v != null && !(v is BitmapData) && !(v is ByteArray) && !(v is Vector.<Number>))
            PlayerGlue.throwError(ArgumentError, 2004);
        _input = v;
    }
    public function get width():int { return _width; }
    public function set width(v:int):void { _width = v; }
    public function get height():int { return _height; }
    public function set height(v:int):void { _height = v; }
    public function get channels():int { return _channels; }
    public function get index():int { return _index; }
}

public final dynamic class ShaderParameter {
    player_internal var _value:Array = null;
    player_internal var _type:String = "";
    player_internal var _index:int = 0;

    public function ShaderParameter() {}

    public function get value():Array { return _value; }
    public function set value(v:Array):void { _value = v; }
    public function get type():String { return _type; }
    public function get index():int { return _index; }
}

public class ShaderJob extends EventDispatcher {
    private var _shader:Shader = null;
    private var _target:Object = null;
    private var _width:int = 0;
    private var _height:int = 0;
    private var _started:Boolean = false;
    private var _cancelled:Boolean = false;
    private var _progress:Number = 0;
    private var _buffer:ByteArray = null;
    private var _channels:int = 0;
    private var _outWidth:int = 0;
    private var _outHeight:int = 0;

    // Jobs waiting for the next frame, and the display object whose
    // enterFrame completes them.
    private static var pending:Array = [];
    private static var pump:Shape = null;

    public function ShaderJob(shader:Shader = null, target:Object = null, width:int = 0, height:int = 0) {
        if (shader != null) this.shader = shader;
        if (target != null) this.target = target;
        this.width = width;
        this.height = height;
    }

    public function get shader():Shader { return _shader; }
    public function set shader(v:Shader):void { _shader = v; }
    public function get target():Object { return _target; }
    public function set target(v:Object):void { _target = v; }
    public function get width():int { return _width; }
    public function set width(v:int):void { _width = v; }
    public function get height():int { return _height; }
    public function set height(v:int):void { _height = v; }
    public function get progress():Number { return _progress; }

    public function cancel():void { _cancelled = true; }

    public function start(waitForCompletion:Boolean = false):void {
        if (_started) PlayerGlue.throwError(ArgumentError, 2172);
        if (_shader == null) PlayerGlue.throwError(TypeError, 2007, "shader");
        if (_shader.data == null) PlayerGlue.throwError(ArgumentError, 2171);
        if (_target == null) PlayerGlue.throwError(TypeError, 2007, "target");
        var bitmap:Boolean = _target is BitmapData;
        var w:int = _width, h:int = _height;
        if (bitmap) {
            var b:BitmapData = BitmapData(_target);
            try {
                w = b.width;
                h = b.height;
            } catch (e:Error) {
                PlayerGlue.throwError(ArgumentError, 2004);
            }
            // A bitmap target sets the job's size.
            _width = w;
            _height = h;
        } else if (_target is ByteArray || _target is Vector.<Number>) {
            if (w <= 0 || h <= 0) PlayerGlue.throwError(ArgumentError, 2004);
        } else {
            PlayerGlue.throwError(ArgumentError, 2004);
        }
        var out:ByteArray = new ByteArray();
        var channels:int = shaderCompute(_shader, bitmap, w, h, out);
        if (channels < 0) fail(channels);
        _buffer = out;
        _channels = channels;
        _outWidth = w;
        _outHeight = h;
        _started = true;
        if (waitForCompletion) {
            complete(false);
            return;
        }
        pending.push(this);
        if (pump == null) {
            pump = new Shape();
            pump.addEventListener(Event.ENTER_FRAME, onFrame);
        }
    }

    private function fail(code:int):void {
        if (code == -1) PlayerGlue.throwError(ArgumentError, 2171);
        if (code == -2) PlayerGlue.throwError(Error, 1000);
        var base:int = code <= -48 ? -48 : code <= -32 ? -32 : -16;
        var input:ShaderInput = _shader.data._inputs[base - code];
        var name:String = input != null ? input._name : String(base - code);
        PlayerGlue.throwError(ArgumentError, base == -48 ? 2166 : base == -32 ? 2165 : 2164, name);
    }

    private function complete(notify:Boolean):void {
        _progress = 1;
        var buffer:ByteArray = _buffer;
        _buffer = null;
        if (_cancelled) return;
        shaderPublish(buffer, _target, _channels, _outWidth, _outHeight);
        if (!notify) return;
        dispatchEvent(new ShaderEvent(ShaderEvent.COMPLETE, false, false, _target as BitmapData,
                                      _target as ByteArray, _target as Vector.<Number>));
    }

    private static function onFrame(e:Event):void {
        var jobs:Array = pending;
        pending = [];
        for (var i:int = 0; i < jobs.length; i++) ShaderJob(jobs[i]).complete(true);
    }
}

}

package tevix.events {

import tevix.display.BitmapData;
import tevix.utils.ByteArray;

public class ShaderEvent extends Event {
    public static const COMPLETE:String = "complete";

    private var _bitmapData:BitmapData;
    private var _byteArray:ByteArray;
    private var _vector:Vector.<Number>;

    public function ShaderEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                bitmap:BitmapData = null, array:ByteArray = null, vector:Vector.<Number> = null) {
        super(type, bubbles, cancelable);
        _bitmapData = bitmap;
        _byteArray = array;
        _vector = vector;
    }

    public function get bitmapData():BitmapData { return _bitmapData; }
    public function set bitmapData(v:BitmapData):void { _bitmapData = v; }
    public function get byteArray():ByteArray { return _byteArray; }
    public function set byteArray(v:ByteArray):void { _byteArray = v; }
    public function get vector():Vector.<Number> { return _vector; }
    public function set vector(v:Vector.<Number>):void { _vector = v; }

    override public function clone():Event {
        return new ShaderEvent(type, bubbles, cancelable, _bitmapData, _byteArray, _vector);
    }
    override public function toString():String {
        return formatToString("ShaderEvent", "type", "bubbles", "cancelable", "eventPhase", "bitmapData",
                              "byteArray", "vector");
    }
}

}
