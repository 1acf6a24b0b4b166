// The microphone: a handle on one microphone instance of the player. The
// capture itself (gain, silence, encoding, loopback) runs natively; this
// class reads and writes the instance's settings and raises its "activity",
// "sampleData" and "error" events once per timer phase.
package tevix.media {

import tevix.errors.IllegalOperationError;
import tevix.events.ActivityEvent;
import tevix.events.ErrorEvent;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.SampleDataEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;

[native("mic_supported")]
internal native function micSupported():Boolean;
[native("mic_names")]
internal native function micNames():Array;
[native("mic_get")]
internal native function micGet(index:int):int;
[native("mic_settings")]
internal native function micSettings(handle:int):Array;
[native("mic_set")]
internal native function micSet(handle:int, what:int, value:Number):void;
[native("mic_setCodec")]
internal native function micSetCodec(handle:int, codec:String):Boolean;
[native("mic_setSilenceLevel")]
internal native function micSetSilenceLevel(handle:int, level:Number, timeout:int):void;
[native("mic_setSoundTransform")]
internal native function micSetSoundTransform(handle:int, volume:Number, ll:Number, lr:Number, rl:Number, rr:Number):void;
[native("mic_setLoopBack")]
internal native function micSetLoopBack(handle:int, on:Boolean):void;
[native("mic_wantSamples")]
internal native function micWantSamples(handle:int, wants:Boolean):void;
[native("mic_takeActivity")]
internal native function micTakeActivity(handle:int):int;
[native("mic_takeSamples")]
internal native function micTakeSamples(handle:int, into:ByteArray):Number;

public final class Microphone extends EventDispatcher {
    // The script object of each instance (the one made last hears its events).
    private static var s_objects:Object = {};
    private static var s_ticker:Timer = null;

    private var m_handle:int = 0;
    player_internal function get handle():int { return m_handle; }

    public function Microphone() {
        super();
        if (!micSupported()) PlayerGlue.throwError(IllegalOperationError, 2014);
    }

    public static function get isSupported():Boolean { return micSupported(); }
    public static function get names():Array { return micNames(); }

    public static function getMicrophone(index:int = -1):Microphone {
        if (!micSupported()) return null;
        var handle:int = micGet(index);
        if (handle == 0) return null;
        var mic:Microphone = new Microphone();
        mic.m_handle = handle;
        s_objects[handle] = mic;
        micWantSamples(handle, false);
        if (s_ticker == null) {
            s_ticker = Timer.paced(1);
            s_ticker.addEventListener(TimerEvent.TIMER, tick);
            s_ticker.start();
        }
        return mic;
    }

    public static function getEnhancedMicrophone(index:int = -1):Microphone { return null; }

    private static function tick(e:TimerEvent):void {
        for (var key:String in s_objects) {
            var mic:Microphone = s_objects[key];
            if (mic != null) mic.dispatchCaptured();
        }
    }

    private function dispatchCaptured():void {
        var activity:int = micTakeActivity(m_handle);
        if (activity >= 0) dispatchEvent(new ActivityEvent(ActivityEvent.ACTIVITY, false, false, activity == 1));
        if (!hasEventListener(SampleDataEvent.SAMPLE_DATA)) return;
        var data:ByteArray = new ByteArray();
        var position:Number = micTakeSamples(m_handle, data);
        if (position < 0) return;
        dispatchEvent(new SampleDataEvent(SampleDataEvent.SAMPLE_DATA, false, false, position, data));
    }

    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        if (type == SampleDataEvent.SAMPLE_DATA) listenersChanged();
    }

    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        if (type == SampleDataEvent.SAMPLE_DATA) listenersChanged();
    }

    private function listenersChanged():void {
        if (m_handle != 0 && s_objects[m_handle] == this)
            micWantSamples(m_handle, hasEventListener(SampleDataEvent.SAMPLE_DATA));
    }

    private function setting(i:int):* {
        var s:Array = m_handle != 0 ? micSettings(m_handle) : null;
        return s != null ? s[i] : undefined;
    }

    public function get index():int { var v:* = setting(0); return v === undefined ? 0 : v; }
    public function get name():String { var v:* = setting(1); return v === undefined ? null : v; }
    public function get gain():Number { var v:* = setting(2); return v === undefined ? 0 : v; }
    public function set gain(value:Number):void { if (m_handle != 0) micSet(m_handle, 0, value); }
    public function get rate():int { var v:* = setting(3); return v === undefined ? 0 : v; }
    public function set rate(value:int):void { if (m_handle != 0) micSet(m_handle, 1, value); }
    public function get codec():String { var v:* = setting(4); return v === undefined ? null : v; }
    public function set codec(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "codecString");
        if (m_handle == 0) return;
        if (!micSetCodec(m_handle, value))
            dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, "The codec string was unknown.", 0));
    }
    public function get framesPerPacket():int { var v:* = setting(5); return v === undefined ? 0 : v; }
    public function set framesPerPacket(value:int):void { if (m_handle != 0) micSet(m_handle, 2, value); }
    public function get encodeQuality():int { var v:* = setting(6); return v === undefined ? 0 : v; }
    public function set encodeQuality(value:int):void { if (m_handle != 0) micSet(m_handle, 3, value); }
    public function get noiseSuppressionLevel():int { var v:* = setting(7); return v === undefined ? 0 : v; }
    public function set noiseSuppressionLevel(value:int):void { if (m_handle != 0) micSet(m_handle, 4, value); }
    public function get enableVAD():Boolean { var v:* = setting(8); return v === true; }
    public function set enableVAD(value:Boolean):void { if (m_handle != 0) micSet(m_handle, 5, value ? 1 : 0); }
    public function get silenceLevel():Number { var v:* = setting(9); return v === undefined ? 0 : v; }
    public function get silenceTimeout():int { var v:* = setting(10); return v === undefined ? 0 : v; }
    public function get useEchoSuppression():Boolean { var v:* = setting(11); return v === true; }
    public function get activityLevel():Number { var v:* = setting(12); return v === undefined ? 0 : v; }
    // Capture is never muted on this device: no privacy prompt stands before it.
    public function get muted():Boolean { return false; }
    public function get enhancedOptions():Object { return null; }
    public function set enhancedOptions(value:Object):void {}

    public function setSilenceLevel(silenceLevel:Number, timeout:int = -1):void {
        if (m_handle != 0) micSetSilenceLevel(m_handle, silenceLevel, timeout);
    }
    public function setUseEchoSuppression(useEchoSuppression:Boolean):void {
        if (m_handle != 0) micSet(m_handle, 6, useEchoSuppression ? 1 : 0);
    }
    public function setLoopBack(state:Boolean = true):void {
        if (m_handle != 0) micSetLoopBack(m_handle, state);
    }

    public function get soundTransform():SoundTransform {
        var s:Array = m_handle != 0 ? micSettings(m_handle) : null;
        if (s == null) return null;
        var t:SoundTransform = new SoundTransform();
        t.volume = s[13] / 100;
        t.leftToLeft = s[14] / 100;
        t.leftToRight = s[15] / 100;
        t.rightToLeft = s[16] / 100;
        t.rightToRight = s[17] / 100;
        return t;
    }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "sndTransform");
        if (m_handle != 0)
            micSetSoundTransform(m_handle, value.volume, value.leftToLeft, value.leftToRight, value.rightToLeft,
                                 value.rightToRight);
    }
}

}
