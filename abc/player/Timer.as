// Timers on the player's clock, and the interval and timeout functions
// built on them.
package tevix.utils {

import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;

use namespace player_internal;

[native("player_getTimer")]
public native function getTimer():int;

[native("player_now")]
internal native function playerNow():Number;

public class Timer extends EventDispatcher {
    private var m_delay:Number;
    private var m_repeatCount:int;
    private var m_iteration:int = 0;
    private var m_running:Boolean = false;
    // The id of this start among the core's running timers; 0 when stopped.
    player_internal var m_timerId:Number = 0;
    // Exactly Timer or the interval timer: nothing overrides how its events
    // are sent, so they go to its own listeners the short way.
    private var m_plain:Boolean;
    // The code context of the movie whose code started it (-1 the root's):
    // unloading that movie with unloadAndStop stops it.
    player_internal var m_context:int = -1;
    // A timer of the player's own machinery (a poll, a deferred step): it
    // runs in the frames' passes only, never between frames.
    player_internal var m_paced:Boolean = false;

    player_internal static function paced(delay:Number, repeatCount:int = 0):Timer {
        var t:Timer = new Timer(delay, repeatCount);
        t.m_paced = true;
        return t;
    }

    public function Timer(delay:Number, repeatCount:int = 0) {
        if (!(delay >= 0) || !isFinite(delay)) PlayerGlue.throwError(RangeError, 2066);
        m_delay = delay;
        m_repeatCount = repeatCount;
        var made:Object = Object(this).constructor;
        m_plain = made === Timer || made === SetIntervalTimer;
    }

    public function get delay():Number { return m_delay; }
    public function set delay(value:Number):void {
        if (!(value >= 0) || !isFinite(value)) PlayerGlue.throwError(RangeError, 2066);
        m_delay = value;
        if (m_running) {
            stop();
            start();
        }
    }
    public function get repeatCount():int { return m_repeatCount; }
    public function set repeatCount(value:int):void {
        m_repeatCount = value;
        if (m_running && value != 0 && m_iteration >= value) stop();
    }
    public function get currentCount():int { return m_iteration; }
    public function get running():Boolean { return m_running; }

    public function start():void {
        if (m_running) return;
        m_running = true;
        m_context = PlayerGlue.currentContext();
        m_timerId = PlayerGlue.addTimer(this, m_delay, m_paced);
    }

    public function stop():void {
        if (!m_running) return;
        m_running = false;
        PlayerGlue.removeTimer(m_timerId);
        m_timerId = 0;
    }

    public function reset():void {
        if (m_running) stop();
        m_iteration = 0;
    }

    player_internal function fire():void {
        m_iteration++;
        if (m_plain) {
            // A timer is on no event path: "timer" reaches its own
            // listeners at the target, the same as dispatchEvent sends it.
            if (hasTargetListener(TimerEvent.TIMER)) dispatchAtTarget(new TimerEvent(TimerEvent.TIMER));
        } else if (hasEventListener(TimerEvent.TIMER)) {
            dispatchEvent(new TimerEvent(TimerEvent.TIMER));
        }
        if (m_repeatCount != 0 && m_iteration >= m_repeatCount) {
            stop();
            if (hasEventListener(TimerEvent.TIMER_COMPLETE)) dispatchEvent(new TimerEvent(TimerEvent.TIMER_COMPLETE));
        }
    }
}

internal class SetIntervalTimer extends Timer {
    internal static var intervals:Array = [];
    private var m_closure:Function;
    private var m_args:Array;
    internal var id:uint;

    public function SetIntervalTimer(closure:Function, delay:Number, repeats:Boolean, args:Array) {
        super(delay, repeats ? 0 : 1);
        m_closure = closure;
        m_args = args;
        addEventListener(TimerEvent.TIMER, onTimer);
        start();
        id = intervals.length + 1;
        intervals.push(this);
    }

    private function onTimer(event:TimerEvent):void {
        m_closure.apply(null, m_args);
        if (repeatCount == 1 && intervals[id - 1] === this) delete intervals[id - 1];
    }

    internal static function clear(id:uint):void {
        var t:SetIntervalTimer = intervals[id - 1] as SetIntervalTimer;
        if (t != null) {
            t.stop();
            delete intervals[id - 1];
        }
    }
}

public function setInterval(closure:Function, delay:Number, ...args):uint {
    return new SetIntervalTimer(closure, delay, true, args).id;
}

public function setTimeout(closure:Function, delay:Number, ...args):uint {
    return new SetIntervalTimer(closure, delay, false, args).id;
}

public function clearInterval(id:uint):void { SetIntervalTimer.clear(id); }
public function clearTimeout(id:uint):void { SetIntervalTimer.clear(id); }

// A class, namespace or function of the running code's domain by its
// qualified name ("a.b.C" or "a.b::C"); ReferenceError 1065 when none.
[native("player_getDefinitionByName")]
public native function getDefinitionByName(name:String):Object;

}
