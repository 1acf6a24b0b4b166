// The listener registry of every dispatcher and the event flow over the
// display parents. Lists are kept per phase group and type, ordered by
// priority (highest first) and, within one priority, by registration.
package tevix.events {

import tevix.utils.Dictionary;

use namespace player_internal;

public interface IEventDispatcher {
    function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void;
    function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
    function dispatchEvent(event:Event):Boolean;
    function hasEventListener(type:String):Boolean;
    function willTrigger(type:String):Boolean;
}

// A bound method's weak form (it holds its receiver weakly), or null for
// any other function.
[native("player_weakListener")]
internal native function weakListener(f:Function):Function;

// False once a weak bound method's receiver was collected.
[native("player_listenerAlive")]
internal native function listenerAlive(f:Function):Boolean;

// "Error #2044" for an error event that found no listener, offered to the
// movie's uncaught-error listeners first.
[native("player_reportUnheard")]
internal native function reportUnheard(event:*, type:String, text:String):void;

// The same function, or bound methods of one method and one receiver.
[native("player_sameListener")]
internal native function sameListener(a:Function, b:Function):Boolean;

// One registration: the function itself; for a weak one, a bound method's
// weak form or a weak-keyed dictionary that holds the function without
// keeping it alive.
internal final class ListenerRecord {
    public var strong:Function;
    public var weak:Dictionary;
    public var weakMethod:Boolean = false;
    public var priority:int;
    public var removed:Boolean = false;

    public function ListenerRecord(listener:Function, priority:int, useWeakReference:Boolean) {
        this.priority = priority;
        if (!useWeakReference) {
            strong = listener;
            return;
        }
        var w:Function = weakListener(listener);
        if (w != null) {
            strong = w;
            weakMethod = true;
        } else {
            weak = new Dictionary(true);
            weak[listener] = true;
        }
    }

    // The function, or null once a weakly held one was collected.
    public function live():Function {
        if (strong != null) return weakMethod && !listenerAlive(strong) ? null : strong;
        for (var k:* in weak) return k as Function;
        return null;
    }
}

[native(cls="EventDispatcherClass", instance="EventDispatcherObject", methods="auto")]
public class EventDispatcher implements IEventDispatcher {
    private var m_target:IEventDispatcher;
    // type -> Array of ListenerRecord, one object per phase group.
    private var m_capture:Object = null;
    private var m_bubble:Object = null;

    public function EventDispatcher(target:IEventDispatcher = null) {
        m_target = target;
    }

    // The next object up the event flow; display objects answer their parent.
    player_internal function flowParent():EventDispatcher { return null; }

    public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (listener == null) PlayerGlue.throwError(TypeError, 2007, "listener");
        var table:Object = useCapture ? m_capture : m_bubble;
        if (table == null) {
            table = {};
            if (useCapture) m_capture = table; else m_bubble = table;
        }
        var list:Array = table[type];
        if (list == null) {
            list = [];
            table[type] = list;
        }
        for (var i:int = list.length - 1; i >= 0; i--) {
            var r:ListenerRecord = list[i];
            var f:Function = r.live();
            if (f == null) {
                // A collected listener's record goes.
                list.splice(i, 1);
                continue;
            }
            // A function is registered once per type and phase group; a
            // repeated registration keeps the first priority.
            if (sameListener(f, listener)) return;
        }
        var at:int = list.length;
        for (var j:int = 0; j < list.length; j++) {
            if (ListenerRecord(list[j]).priority < priority) {
                at = j;
                break;
            }
        }
        list.splice(at, 0, new ListenerRecord(listener, priority, useWeakReference));
        if (type == "uncaughtError") PlayerGlue.uncaughtListenerAdded(1);
        PlayerGlue.listenerAdded(this, type);
    }

    public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (listener == null) PlayerGlue.throwError(TypeError, 2007, "listener");
        var table:Object = useCapture ? m_capture : m_bubble;
        if (table == null) return;
        var list:Array = table[type];
        if (list == null) return;
        for (var i:int = 0; i < list.length; i++) {
            var r:ListenerRecord = list[i];
            var f:Function = r.live();
            if (f != null && sameListener(f, listener)) {
                r.removed = true;
                list.splice(i, 1);
                if (type == "uncaughtError") PlayerGlue.uncaughtListenerAdded(-1);
                PlayerGlue.listenerRemoved(this, type);
                return;
            }
        }
    }

    public function hasEventListener(type:String):Boolean {
        return hasIn(m_capture, type) || hasIn(m_bubble, type);
    }

    private static function hasIn(table:Object, type:String):Boolean {
        if (table == null) return false;
        var list:Array = table[type];
        if (list == null) return false;
        for (var i:int = 0; i < list.length; i++)
            if (ListenerRecord(list[i]).live() != null) return true;
        return false;
    }

    public function willTrigger(type:String):Boolean {
        for (var d:EventDispatcher = this; d != null; d = d.flowParent())
            if (d.hasEventListener(type)) return true;
        return false;
    }

    public function dispatchEvent(event:Event):Boolean {
        if (event == null) PlayerGlue.throwError(TypeError, 2007, "event");
        // An event already sent goes on as a copy.
        if (event.m_target != null) event = event.clone();
        var target:Object = m_target != null ? m_target : this;
        event.m_target = target;
        event.m_stop = false;
        event.m_stopImmediate = false;
        // The path is fixed before the first listener runs.
        var path:Array = [];
        for (var p:EventDispatcher = flowParent(); p != null; p = p.flowParent())
            path.push(p);
        var i:int;
        // An error event nobody on the path listens for is reported.
        var heard:Boolean = hasEventListener(event.type);
        for (i = 0; i < path.length && !heard; i++)
            heard = EventDispatcher(path[i]).hasEventListener(event.type);
        if (!heard) {
            var error:ErrorEvent = event as ErrorEvent;
            if (error != null && error.text != null) reportUnheard(error, error.type, error.text);
            return true;
        }
        event.m_phase = EventPhase.CAPTURING_PHASE;
        for (i = path.length - 1; i >= 0; i--) {
            event.m_currentTarget = path[i];
            EventDispatcher(path[i]).callListeners(event, true);
            if (event.m_stop) return finish(event);
        }
        event.m_phase = EventPhase.AT_TARGET;
        event.m_currentTarget = target;
        callListeners(event, false);
        if (event.m_stop || !event.bubbles) return finish(event);
        event.m_phase = EventPhase.BUBBLING_PHASE;
        for (i = 0; i < path.length; i++) {
            event.m_currentTarget = path[i];
            EventDispatcher(path[i]).callListeners(event, false);
            if (event.m_stop) break;
        }
        return finish(event);
    }

    private static function finish(event:Event):Boolean {
        event.m_currentTarget = null;
        return !event.isDefaultPrevented();
    }

    // This object's listeners for the event's type in its phase. The list
    // is copied first, so listeners added or removed by those being called
    // do not change this call; a removed one is not called any more. An
    // error a listener throws goes to the player's uncaught-error handling
    // and the next listener runs.
    player_internal function callListeners(event:Event, capture:Boolean):void {
        var table:Object = capture ? m_capture : m_bubble;
        if (table == null) return;
        var live:Array = table[event.type];
        if (live == null || live.length == 0) return;
        var list:Array = live.concat();
        for (var i:int = 0; i < list.length; i++) {
            var r:ListenerRecord = list[i];
            if (r.removed) continue;
            var f:Function = r.live();
            if (f == null) continue;
            try {
                f(event);
            } catch (e:*) {
                PlayerGlue.uncaught(e, this, f);
            }
            if (event.m_stopImmediate) return;
        }
    }
}

}
