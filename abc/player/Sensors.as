// The device's motion and location. The platform source keeps only its
// latest sample; while an object has "update" listeners a timer polls it at
// the object's interval and dispatches the samples that are newer than the
// last one delivered. Mute changes of the source reach the objects
// registered with it as "status" events.
package tevix.sensors {

import tevix.events.AccelerometerEvent;
import tevix.events.EventDispatcher;
import tevix.events.GeolocationEvent;
import tevix.events.PlayerGlue;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.system.Security;
import tevix.utils.Timer;
import tevix.utils.getTimer;

use namespace player_internal;

// kind 0 the accelerometer, 1 geolocation. The sample: the timestamp
// (platform milliseconds) and the values in the event's order; null while
// there is none.
[native("sensor_sample")]
internal native function sensorSample(kind:int):Array;
[native("sensor_muted")]
internal native function sensorMuted(kind:int):Boolean;
// Grows at each mute change the registered objects are told of.
[native("sensor_statusSerial")]
internal native function sensorStatusSerial(kind:int):int;
[native("sensor_register")]
internal native function sensorRegister(kind:int, on:Boolean):void;

public class SensorBase extends EventDispatcher {
    private static const MINIMUM_INTERVAL:Number = 15;

    private var m_kind:int;
    private var m_interval:Number = 100;
    private var m_lastSampleTime:Number = 0;
    private var m_baseTime:Number = 0;
    private var m_baseSampleTime:Number = 0;
    private var m_firstSample:Boolean = true;
    private var m_statusListeners:int = 0;
    private var m_updateListeners:int = 0;
    private var m_registered:Boolean = false;
    private var m_serial:int = 0;
    private var m_timer:Timer = null;
    // "type|capture" and the listener of every listener added here.
    private var m_keys:Array = [];
    private var m_listeners:Array = [];

    public function SensorBase(kind:int) {
        m_kind = kind;
        var sandbox:String = Security.sandboxType;
        if (sandbox != Security.APPLICATION && sandbox != "runtime") PlayerGlue.throwError(SecurityError, 3205);
    }

    private static function isSensorType(type:String):Boolean { return type == "status" || type == "update"; }

    private function find(type:String, listener:Function, useCapture:Boolean):int {
        var key:String = type + "|" + useCapture;
        for (var i:int = 0; i < m_keys.length; ++i)
            if (m_keys[i] == key && m_listeners[i] == listener) return i;
        return -1;
    }

    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                              priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        // Only "status" and "update" listeners register the object and count;
        // a listener of any other type must not keep polling from starting.
        if (!isSensorType(type)) return;
        if (listener == null || find(type, listener, useCapture) >= 0) return;
        m_keys.push(type + "|" + useCapture);
        m_listeners.push(listener);
        var startPolling:Boolean = type == "update" && m_updateListeners == 0;
        if (m_statusListeners == 0 && m_updateListeners == 0) {
            sensorRegister(m_kind, true);
            m_registered = true;
            m_serial = sensorStatusSerial(m_kind);
        }
        if (type == "status") ++m_statusListeners;
        else ++m_updateListeners;
        if (startPolling || (type == "status" && m_timer == null)) startTimer();
    }

    override public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        super.removeEventListener(type, listener, useCapture);
        if (!isSensorType(type)) return;
        var at:int = find(type, listener, useCapture);
        if (at < 0 || !m_registered) return;
        m_keys.splice(at, 1);
        m_listeners.splice(at, 1);
        if (type == "status") --m_statusListeners;
        else --m_updateListeners;
        if (m_statusListeners == 0 && m_updateListeners == 0) {
            stopTimer();
            sensorRegister(m_kind, false);
            m_registered = false;
        } else if (m_updateListeners == 0 && m_statusListeners > 0) {
            startTimer();
        }
    }

    public function setRequestedUpdateInterval(interval:Number):void {
        if (interval < 0) PlayerGlue.throwError(ArgumentError, 1508, "interval");
        m_interval = Math.max(interval != interval ? 0 : uint(interval), MINIMUM_INTERVAL);
        if (m_timer != null) startTimer();
    }

    public function get muted():Boolean { return sensorMuted(m_kind); }

    // The status of a registered object is checked at each poll; one
    // without update listeners keeps the default pace for it.
    private function startTimer():void {
        stopTimer();
        m_timer = Timer.paced(m_updateListeners > 0 ? m_interval : 100);
        m_timer.addEventListener(TimerEvent.TIMER, poll);
        m_timer.start();
    }

    private function stopTimer():void {
        if (m_timer == null) return;
        m_timer.stop();
        m_timer.removeEventListener(TimerEvent.TIMER, poll);
        m_timer = null;
    }

    private function poll(e:TimerEvent):void {
        var serial:int = sensorStatusSerial(m_kind);
        if (serial != m_serial) {
            m_serial = serial;
            var muted:Boolean = sensorMuted(m_kind);
            var prefix:String = m_kind == 0 ? "Accelerometer." : "Geolocation.";
            dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, prefix + (muted ? "Muted" : "Unmuted"),
                                          "status"));
        }
        var s:Array = sensorSample(m_kind);
        if (s == null) return;
        var stamp:Number = s[0];
        if (!(stamp > m_lastSampleTime)) return;
        if (sensorMuted(m_kind) || m_updateListeners == 0) return;
        m_lastSampleTime = stamp;
        var time:Number;
        if (m_firstSample) {
            m_firstSample = false;
            m_baseTime = uint(getTimer());
            m_baseSampleTime = stamp;
            time = m_baseTime;
        } else {
            time = m_baseTime + (stamp - m_baseSampleTime);
        }
        s[0] = time;
        deliver(s);
    }

    internal function deliver(sample:Array):void {}
}

public class Accelerometer extends SensorBase {
    public static function get isSupported():Boolean { return true; }

    public function Accelerometer() { super(0); }

    override internal function deliver(s:Array):void {
        dispatchEvent(new AccelerometerEvent(AccelerometerEvent.UPDATE, false, false, s[0], s[1], s[2], s[3]));
    }
}

public class Geolocation extends SensorBase {
    public static function get isSupported():Boolean { return true; }

    public function Geolocation() { super(1); }

    override internal function deliver(s:Array):void {
        dispatchEvent(new GeolocationEvent(GeolocationEvent.UPDATE, false, false, s[1], s[2], s[3], s[4], s[5], s[6],
                                           s[7], s[0]));
    }
}

}
