// The listener registry of every dispatcher and the event flow over the
// display parents. Lists are kept per phase group and type, ordered by
// priority (highest first) and, within one priority, by registration.
package tevix.events {

import tevix.utils.Dictionary;
import tevix.display.DisplayObject;
import tevix.display.Stage;
import tevix.desktop.NativeApplication;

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
[native("player_maxRecursion")]
internal native function maxRecursion():int;

[native("player_weakListener")]
internal native function weakListener(f:Function):Function;

// False once a weak bound method's receiver was collected.
[native("player_listenerAlive")]
internal native function listenerAlive(f:Function):Boolean;

// "Error #2044" and the detail for an error event (or an error-level status
// event) that found no listener, offered to the movie's uncaught-error
// listeners first.
[native("player_reportUnheard")]
internal native function reportUnheard(event:*, type:String, detail:String):void;

// The same function, or bound methods of one method and one receiver.
[native("player_sameListener")]
internal native function sameListener(a:Function, b:Function):Boolean;

// What the records of one listener are found under: a bound method's
// receiver, any other function itself.
[native("player_listenerKey")]
internal native function listenerKey(f:Function):*;

// One registration: the function itself; for a weak one, a bound method's
// weak form or a weak-keyed dictionary that holds the function without
// keeping it alive.
internal final class ListenerRecord {
    public var strong:Function;
    public var weak:Dictionary;
    public var weakMethod:Boolean;
    public var priority:int;
    // Taken away: it stays in its list, unheard, until the list is next
    // compacted (a dispatch that began before still calls it).
    public var removed:Boolean;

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

// The listeners of one priority within a phase group: type -> Array of
// ListenerRecord, in registration order. A bucket stays once made.
internal final class FlowLimits {
    // Deepest nesting of event flows on one display dispatcher: the movie's
    // ScriptLimits recursion depth, 256 without one.
    public static function get maxDepth():int { return maxRecursion(); }
    // Past this many records of a type in one bucket, or this many buckets,
    // a phase group's records of the type are indexed by listener key.
    public static const indexFrom:int = 16;
    // The native application hears keyboard events before and after the
    // display objects they travel over.
    public static var application:EventDispatcher = null;
    // Registrations made per type, less those removed: a type no dispatcher
    // ever listened for needs no event path (records of collected weak
    // listeners stay counted, so this may only be too high).
    public static var registered:Object = {};
    // The same for capture registrations: an event that does not bubble
    // travels over the parents only for those.
    public static var captured:Object = {};
    // Listener calls so far: while it stands still, no script has run.
    public static var calls:uint = 0;
}

internal final class ListenerBucket {
    public var priority:int;
    public var lists:Object = {};
    // Per type: records taken away and not yet compacted out of the list;
    // made at the first such removal.
    public var removed:Object;
    public function ListenerBucket(priority:int) { this.priority = priority; }
}

[native(cls="EventDispatcherClass", instance="EventDispatcherObject", methods="auto")]
public class EventDispatcher implements IEventDispatcher {
    // Slots start null, 0 or false without initialisers: every dispatcher
    // is made with them.
    private var m_target:IEventDispatcher;
    // One phase table per phase group: ListenerBucket objects in ascending
    // order of priority.
    private var m_capture:Array;
    private var m_bubble:Array;
    private var m_depth:int;
    private var m_overflow:Boolean;
    // Beside the phase tables, per phase group (bubble, capture) and type
    // once it has many records: listener key -> the records under it,
    // weakly keyed. A registration or a removal finds its record there
    // instead of walking every record of the type, so many listeners cost no
    // time per listener already there.
    private var m_keys:Array;
    // The bubble group's first registration, while it is its only one and
    // the group has no table yet: most dispatchers hear one type from one
    // listener, and this form costs one record where the table costs a
    // table, a bucket and two lists. Anything else done with the group
    // makes the table first (spill), which then holds the record exactly
    // as if it had been registered there.
    private var m_soleType:String;
    private var m_sole:ListenerRecord;

    public function EventDispatcher(target:IEventDispatcher = null) {
        m_target = target;
        if (this is NativeApplication) FlowLimits.application = this;
    }

    player_internal static function get listenerCalls():uint { return FlowLimits.calls; }
    // Counts registrations of a type made for the player's own forwarding
    // (a text line hears moves for its mirror regions).
    player_internal static function countRegistered(type:String, n:int):void {
        FlowLimits.registered[type] = int(FlowLimits.registered[type]) + n;
    }

    // The next object up the event flow; display objects answer their parent.
    player_internal function flowParent():EventDispatcher { return null; }

    private function targetObject():Object { return m_target != null ? m_target : this; }

    // The index of the first bucket whose priority is not below the given
    // one (the table's length when there is none): the table is sorted.
    private static function bucketIndex(table:Array, priority:int):int {
        var lo:int = 0;
        var hi:int = table.length;
        while (lo < hi) {
            var mid:int = (lo + hi) >> 1;
            if (ListenerBucket(table[mid]).priority < priority) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    }

    // The bucket of a priority, made in its place when missing.
    private static function bucketFor(table:Array, priority:int):ListenerBucket {
        var at:int = bucketIndex(table, priority);
        if (at < table.length && ListenerBucket(table[at]).priority == priority) return table[at];
        var made:ListenerBucket = new ListenerBucket(priority);
        table.splice(at, 0, made);
        return made;
    }

    // The bucket of a priority, or null.
    private static function bucketOf(table:Array, priority:int):ListenerBucket {
        if (table == null) return null;
        var at:int = bucketIndex(table, priority);
        return at < table.length && ListenerBucket(table[at]).priority == priority ? table[at] : null;
    }

    // The type's list of a bucket without the records taken away or of
    // collected listeners, compacted in one pass.
    private static function liveList(b:ListenerBucket, type:String):Array {
        var list:Array = b.lists[type];
        if (list == null) return null;
        var n:int = list.length;
        var keep:int = 0;
        for (var i:int = 0; i < n; i++) {
            var r:ListenerRecord = list[i];
            if (r.removed || r.live() == null) continue;
            if (keep != i) list[keep] = r;
            keep++;
        }
        if (keep != n) list.length = keep;
        if (b.removed != null && b.removed[type]) b.removed[type] = 0;
        return list;
    }

    // The bubble group's table with the sole registration moved into it.
    private function spill():void {
        if (m_sole == null) return;
        var b:ListenerBucket = new ListenerBucket(m_sole.priority);
        b.lists[m_soleType] = [m_sole];
        m_bubble = [b];
        m_sole = null;
        m_soleType = null;
    }

    // The sole registration's live function when it is of the type.
    private function soleFor(type:String):Function {
        return m_sole != null && m_soleType == type ? m_sole.live() : null;
    }

    // The records of a phase group and type by listener key, or null.
    private function keysFor(capture:Boolean, type:String, make:Boolean):Dictionary {
        if (m_keys == null) {
            if (!make) return null;
            m_keys = [{}, {}];
        }
        var byType:Object = m_keys[capture ? 1 : 0];
        var d:Dictionary = byType[type];
        if (d == null && make) {
            d = new Dictionary(true);
            byType[type] = d;
        }
        return d;
    }

    // The live record of the phase group and type that holds the function,
    // or null. Records of collected listeners found on the way are dropped.
    private function recordOf(capture:Boolean, type:String, listener:Function):ListenerRecord {
        if (!capture && m_sole != null) return sameListener(soleFor(type), listener) ? m_sole : null;
        var d:Dictionary = m_keys != null ? keysFor(capture, type, false) : null;
        if (d == null) return scanFor(capture ? m_capture : m_bubble, type, listener);
        var key:* = listenerKey(listener);
        var held:Array = d[key];
        if (held == null) return null;
        for (var i:int = held.length - 1; i >= 0; i--) {
            var f:Function = ListenerRecord(held[i]).live();
            if (f == null) held.splice(i, 1);
            else if (sameListener(f, listener)) return held[i];
        }
        if (held.length == 0) delete d[key];
        return null;
    }

    // The same without an index: a walk of the records (few of them).
    private static function scanFor(table:Array, type:String, listener:Function):ListenerRecord {
        if (table == null) return null;
        for (var i:int = 0; i < table.length; i++) {
            var list:Array = liveList(table[i], type);
            if (list == null) continue;
            for (var j:int = 0; j < list.length; j++)
                if (sameListener(ListenerRecord(list[j]).live(), listener)) return list[j];
        }
        return null;
    }

    // Takes the function's record out of its list when there is one.
    private static function removeScanned(table:Array, type:String, listener:Function):Boolean {
        if (table == null) return false;
        for (var i:int = 0; i < table.length; i++) {
            var list:Array = liveList(table[i], type);
            if (list == null) continue;
            for (var j:int = 0; j < list.length; j++) {
                if (sameListener(ListenerRecord(list[j]).live(), listener)) {
                    list.splice(j, 1);
                    return true;
                }
            }
        }
        return false;
    }

    private static function indexRecord(d:Dictionary, f:Function, record:ListenerRecord):void {
        var key:* = listenerKey(f);
        var held:Array = d[key];
        if (held == null) {
            held = [];
            d[key] = held;
        }
        held.push(record);
    }

    private function buildIndex(capture:Boolean, type:String, table:Array):void {
        var d:Dictionary = keysFor(capture, type, true);
        for (var i:int = 0; i < table.length; i++) {
            var list:Array = liveList(table[i], type);
            if (list == null) continue;
            for (var j:int = 0; j < list.length; j++) {
                var f:Function = ListenerRecord(list[j]).live();
                if (f != null) indexRecord(d, f, list[j]);
            }
        }
    }

    private function forgetRecord(capture:Boolean, type:String, listener:Function, record:ListenerRecord):void {
        if (m_keys == null) return;
        var d:Dictionary = keysFor(capture, type, false);
        if (d == null) return;
        var key:* = listenerKey(listener);
        var held:Array = d[key];
        if (held == null) return;
        var at:int = held.indexOf(record);
        if (at >= 0) held.splice(at, 1);
        if (held.length == 0) delete d[key];
    }

    public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (listener == null) PlayerGlue.throwError(TypeError, 2007, "listener");
        if (!useCapture && m_bubble == null) {
            if (m_sole == null) {
                m_sole = new ListenerRecord(listener, priority, useWeakReference);
                m_soleType = type;
                registered(type, false);
                return;
            }
            if (sameListener(soleFor(type), listener)) return;
            spill();
        }
        var table:Array = useCapture ? m_capture : m_bubble;
        var record:ListenerRecord;
        if (table == null) {
            // The phase group's first registration: there is nothing to
            // look for, and its table, bucket and list are made at once
            // (one record is below every indexing limit).
            record = new ListenerRecord(listener, priority, useWeakReference);
            var first:ListenerBucket = new ListenerBucket(priority);
            first.lists[type] = [record];
            table = [first];
            if (useCapture) m_capture = table; else m_bubble = table;
        } else {
            // A function is registered once per type and phase group; a
            // repeated registration keeps the first priority.
            if (recordOf(useCapture, type, listener) != null) return;
            var b:ListenerBucket = bucketFor(table, priority);
            var list:Array = b.lists[type];
            if (list == null) {
                list = [];
                b.lists[type] = list;
            }
            record = new ListenerRecord(listener, priority, useWeakReference);
            list.push(record);
            var d:Dictionary = m_keys != null ? keysFor(useCapture, type, false) : null;
            if (d != null) indexRecord(d, listener, record);
            else if (list.length >= FlowLimits.indexFrom || table.length >= FlowLimits.indexFrom) buildIndex(useCapture, type, table);
        }
        registered(type, useCapture);
    }

    // What follows a registration: the counts and the player's lists.
    private function registered(type:String, useCapture:Boolean):void {
        FlowLimits.registered[type] = int(FlowLimits.registered[type]) + 1;
        if (useCapture) FlowLimits.captured[type] = int(FlowLimits.captured[type]) + 1;
        if (type == "uncaughtError") PlayerGlue.uncaughtListenerAdded(1);
        PlayerGlue.listenerAdded(this, type);
    }

    public function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        if (listener == null) PlayerGlue.throwError(TypeError, 2007, "listener");
        if (!useCapture && m_sole != null) {
            if (!sameListener(soleFor(type), listener)) return;
            m_sole = null;
            m_soleType = null;
        } else if (!removeRecord(type, listener, useCapture)) {
            return;
        }
        FlowLimits.registered[type] = int(FlowLimits.registered[type]) - 1;
        if (useCapture) FlowLimits.captured[type] = int(FlowLimits.captured[type]) - 1;
        if (type == "uncaughtError") PlayerGlue.uncaughtListenerAdded(-1);
        PlayerGlue.listenerRemoved(this, type);
    }

    // Takes the function's record of the type out of the phase group's
    // table; false when it holds none.
    private function removeRecord(type:String, listener:Function, useCapture:Boolean):Boolean {
        var table:Array = useCapture ? m_capture : m_bubble;
        var d:Dictionary = m_keys != null ? keysFor(useCapture, type, false) : null;
        if (d == null) {
            // Few records: the walk finds the one to take away in place.
            return removeScanned(table, type, listener);
        } else {
            var record:ListenerRecord = recordOf(useCapture, type, listener);
            if (record == null) return false;
            forgetRecord(useCapture, type, listener, record);
            var b:ListenerBucket = bucketOf(table, record.priority);
            var list:Array = b != null ? b.lists[type] : null;
            if (list == null) return false;
            // Marked, and the list compacted once half of it is marked: many
            // removals cost no walk of the list each.
            record.removed = true;
            if (b.removed == null) b.removed = {};
            var dead:int = int(b.removed[type]) + 1;
            b.removed[type] = dead;
            if (dead * 2 > list.length) liveList(b, type);
        }
        return true;
    }

    public function hasEventListener(type:String):Boolean {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        return hasListenerFor(type);
    }

    player_internal function hasListenerFor(type:String):Boolean {
        return hasIn(m_capture, type) || (m_sole != null ? soleFor(type) != null : hasIn(m_bubble, type));
    }

    private static function hasIn(table:Array, type:String):Boolean {
        if (table == null) return false;
        for (var i:int = 0; i < table.length; i++) {
            var list:Array = liveList(table[i], type);
            if (list != null && list.length > 0) return true;
        }
        return false;
    }

    // The short way of a dispatcher that is on no event path (no display
    // object, no target of its own) and whose class overrides nothing of
    // the dispatch: its listeners of the type (capture listeners never hear
    // such an event), and the event sent to them at the target. What
    // dispatchEvent does for a new event of a type that is no error.
    player_internal function hasTargetListener(type:String):Boolean {
        return m_sole != null ? soleFor(type) != null : hasIn(m_bubble, type);
    }

    player_internal function dispatchAtTarget(event:Event):void {
        event.m_target = this;
        event.m_phase = EventPhase.AT_TARGET;
        event.m_currentTarget = this;
        callListeners(event, false);
    }

    public function willTrigger(type:String):Boolean {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "type");
        return int(FlowLimits.registered[type]) > 0 && hasListenersOnPath(type, eventPath());
    }

    // The display objects an event of this dispatcher travels over: the
    // target's own first, then its parents up to the top of the flow; null
    // when the target is no display object.
    private function eventPath(whole:Boolean = true):Array {
        var d:DisplayObject = targetObject() as DisplayObject;
        if (d == null) return null;
        if (!whole) return [d];
        var path:Array = [];
        var own:int = 0;
        var ownKnown:Boolean = false;
        // A parent made by code that may not script the target's maker, or
        // that the target's maker may not script, ends the path below it.
        var maker:int = d.creatorContext();
        for (var p:EventDispatcher = d; p != null;) {
            path.push(p);
            var up:EventDispatcher = p.flowParent();
            var parent:DisplayObject = up as DisplayObject;
            if (parent != null && !(up is Stage)) {
                var made:int = parent.creatorContext();
                if (made != maker && !contextsShareEvents(maker, made)) break;
            }
            // Above a loaded movie's root the parents are the loading
            // movie's: they take part only when its code and the target's
            // may script each other.
            var top:DisplayObject = p as DisplayObject;
            if (top != null && top.m_contentInfo != null && up != null && !(up is Stage)) {
                if (!ownKnown) {
                    own = contextOfListener(d);
                    ownKnown = true;
                }
                var theirs:int = contextOfListener(DisplayObject(up));
                if (theirs != own && !contextsShareEvents(own, theirs)) break;
            }
            p = up;
        }
        return path;
    }

    private function hasListenersOnPath(type:String, path:Array):Boolean {
        if (path == null) return hasListenerFor(type);
        var app:EventDispatcher = FlowLimits.application;
        if (app != null && app.hasListenerFor(type)) return true;
        for (var i:int = 0; i < path.length; i++)
            if (EventDispatcher(path[i]).hasListenerFor(type)) return true;
        return false;
    }

    public function dispatchEvent(event:Event):Boolean {
        if (event == null) PlayerGlue.throwError(TypeError, 2007, "event");
        // An event already sent goes on as a copy.
        return dispatchEventFunction(event.m_target != null ? event.clone() : event);
    }

    private function dispatchEventFunction(event:Event):Boolean {
        if (event == null) PlayerGlue.throwError(TypeError, 2007, "event");
        // A copy that is the event itself is not sent again.
        if (event.m_target != null) return true;
        var type:String = event.type;
        if (type != null && int(FlowLimits.registered[type]) > 0) {
            // Without capture listeners of the type anywhere, an event that
            // does not bubble meets only the target's own.
            var path:Array = eventPath(event.bubbles || int(FlowLimits.captured[type]) > 0);
            if (hasListenersOnPath(type, path)) {
                dispatchViaEventFlow(event, path);
                return !event.isDefaultPrevented();
            }
        }
        // An error event, or a status or net status event of level "error",
        // that nobody on the path listens for is reported.
        try {
            var error:ErrorEvent = event as ErrorEvent;
            var status:StatusEvent = event as StatusEvent;
            if (error != null && error.text != null) {
                reportUnheard(error, error.type, " text=" + error.text);
            } else if (status != null && status.level == "error") {
                var code:* = status.code;
                reportUnheard(status, "StatusEvent", " level=error, code=" + (code is String ? code : ""));
            } else if (event is NetStatusEvent) {
                var info:Object = NetStatusEvent(event).info;
                if (info != null && typeof(info) == "object" && info.level is String && info.level == "error") {
                    var infoCode:* = info.code;
                    reportUnheard(event, "NetStatusEvent", " level=error, code=" + (infoCode is String ? infoCode : ""));
                }
            }
        } catch (e:*) {}
        return true;
    }

    private function dispatchViaEventFlow(event:Event, path:Array):void {
        var target:Object = targetObject();
        event.m_target = target;
        if (path == null) {
            event.m_phase = EventPhase.AT_TARGET;
            event.m_currentTarget = target;
            callListeners(event, false);
            return;
        }
        if (path.length == 0) return;
        if (m_depth >= FlowLimits.maxDepth) {
            if (m_overflow) return;
            m_overflow = true;
            PlayerGlue.throwError(Error, 2094);
        }
        m_depth++;
        try {
            flow(event, path, target);
        } finally {
            m_depth--;
            m_overflow = false;
        }
    }

    private function flow(event:Event, path:Array, target:Object):void {
        var i:int;
        var d:EventDispatcher;
        event.m_phase = EventPhase.CAPTURING_PHASE;
        var app:EventDispatcher = event is KeyboardEvent ? FlowLimits.application : null;
        if (app != null) {
            event.m_currentTarget = app;
            app.callListeners(event, true);
            if (event.m_stop) return;
        }
        // The stage as the target hears its capture listeners first.
        if (path.length == 1 && path[0] is Stage) {
            event.m_currentTarget = path[0];
            EventDispatcher(path[0]).callListeners(event, true);
            if (event.m_stop) return;
        }
        for (i = path.length - 1; i >= 1; i--) {
            d = path[i];
            event.m_currentTarget = d;
            d.callListeners(event, true);
            if (event.m_stop) return;
        }
        event.m_phase = EventPhase.AT_TARGET;
        event.m_currentTarget = target;
        callListeners(event, false);
        if (event.m_stop) return;
        if (event.bubbles) {
            event.m_phase = EventPhase.BUBBLING_PHASE;
            for (i = 1; i < path.length; i++) {
                d = path[i];
                event.m_currentTarget = d;
                d.callListeners(event, false);
                if (event.m_stop) return;
            }
        }
        if (app != null) {
            event.m_currentTarget = app;
            app.callListeners(event, false);
        }
    }

    // This object's listeners for the event's type in one phase group,
    // highest priority first. The buckets are visited by position, their
    // number taken when the call starts; a list of two or more records is
    // copied when its bucket is reached, so listeners added or removed by
    // those being called do not change that bucket's sequence. An error a
    // listener throws goes to the player's uncaught-error handling and the
    // next listener runs.
    // With mayHear, only the listeners it accepts are called.
    player_internal function callListeners(event:Event, capture:Boolean, mayHear:Function = null):void {
        var type:String = event.type;
        if (!capture && m_sole != null) {
            // One record: nothing added or removed by it is heard now, as
            // with a bucket's list of one.
            var sole:Function = type != null ? soleFor(type) : null;
            if (sole == null || (mayHear != null && !mayHear(sole))) return;
            FlowLimits.calls++;
            try {
                sole(event);
            } catch (e1:*) {
                PlayerGlue.uncaught(e1, this, sole);
            }
            return;
        }
        var table:Array = capture ? m_capture : m_bubble;
        if (type == null || table == null) return;
        for (var pos:int = table.length - 1; pos >= 0; pos--) {
            var bucket:ListenerBucket = table[pos];
            // What was taken away before this dispatch is not heard; what
            // is taken away during it still is (the copy below keeps it).
            var live:Array = bucket.removed != null && int(bucket.removed[type]) > 0 ? liveList(bucket, type) : bucket.lists[type];
            if (live == null) continue;
            var n:int = live.length;
            if (n == 0) continue;
            var list:Array = n > 1 ? live.concat() : live;
            for (var i:int = 0; i < n; i++) {
                var r:ListenerRecord = list[i];
                if (r == null) continue;
                var f:Function = r.live();
                if (f == null || (mayHear != null && !mayHear(f))) continue;
                FlowLimits.calls++;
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

}
