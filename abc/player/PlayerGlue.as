// What the player's native side and the block's classes share: uncaught
// errors, the broadcast lists of frame and activation events, the timers
// that run on the player's clock, and the loader info of the root movie.
package tevix.events {

import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.LoaderInfo;
import tevix.display.MovieClip;
import tevix.display.Stage;
import tevix.utils.Timer;

use namespace player_internal;

// Hands an error that escaped a listener, a timer or a frame script to the
// player: it offers an UncaughtErrorEvent, then writes the console.
[native("player_reportUncaught")]
internal native function reportUncaught(error:*, target:Object):void;

// Throws a new error of the class with the text of the error id, the
// details in place of "%1" to "%3".
[native("player_throwError")]
internal native function throwPlayerError(errorClass:*, id:int, details:*):void;

public final class PlayerGlue {
    player_internal static function throwError(errorClass:Class, id:int, ...details):void {
        throwPlayerError(errorClass, id, details);
    }

    player_internal static function uncaught(error:*, target:Object):void {
        reportUncaught(error, target);
    }

    player_internal static var uncaughtListeners:int = 0;

    player_internal static function uncaughtListenerAdded(delta:int):void {
        uncaughtListeners += delta;
    }

    // The root movie's loader info: its uncaughtErrorEvents hear the errors
    // of the movie's code.
    player_internal static var rootLoaderInfo:LoaderInfo = null;

    player_internal static function rootInfo():LoaderInfo {
        if (rootLoaderInfo == null) rootLoaderInfo = new LoaderInfo();
        if (!rootLoaderInfo.m_loaded) rootLoaderInfo.fillRoot();
        return rootLoaderInfo;
    }

    // Called by the player: true when the error is still to be written to
    // the console (nobody prevented the event's default).
    player_internal static function dispatchUncaught(error:*):Boolean {
        if (uncaughtListeners <= 0 || rootLoaderInfo == null) return true;
        var event:UncaughtErrorEvent = new UncaughtErrorEvent("uncaughtError", true, true, error);
        return rootLoaderInfo.uncaughtErrorEvents.dispatchEvent(event);
    }

    // The one stage; the root movie's document object hangs under it.
    player_internal static var theStage:Stage = null;

    player_internal static function stage():Stage {
        if (theStage == null) theStage = new Stage();
        return theStage;
    }

    // Called by the player once the document object is built.
    // The document is the root movie's root, already under the stage when
    // its node is: it hears "added" and "addedToStage" all the same.
    player_internal static function attachRoot(root:DisplayObject):void {
        if (root == null) return;
        var s:Stage = stage();
        if (root.parent == null) {
            s.addChild(root);
        } else if (root.parent === s) {
            root.dispatchEvent(new Event(Event.ADDED, true));
            stageSubtree(root, Event.ADDED_TO_STAGE);
        }
    }

    // addedToStage or removedFromStage to an object and then to each of its
    // descendants, parents before children, not bubbling. The children are
    // the ones the object had before its listeners ran: a child a listener
    // adds hears of the stage through its own addChild, and one a listener
    // takes away (or takes off the stage) hears nothing more from here.
    player_internal static function stageSubtree(d:DisplayObject, type:String):void {
        var c:DisplayObjectContainer = d as DisplayObjectContainer;
        var kids:Array = c != null ? c.childList() : null;
        d.dispatchEvent(new Event(type));
        if (kids == null) return;
        // Either way the subtree still hangs under the stage while it hears.
        for (var i:int = 0; i < kids.length; i++) {
            var kid:DisplayObject = kids[i];
            if (kid.parent === c && kid.stage != null) stageSubtree(kid, type);
        }
    }

    // The timeline of a clip reached a one-based frame: its script runs.
    player_internal static function runFrameScript(clip:Object, frame:int):void {
        var mc:MovieClip = clip as MovieClip;
        if (mc == null) return;
        mc.m_currentFrame = frame;
        if (mc.m_scriptFrame == frame) return;
        mc.m_scriptFrame = frame;
        if (mc.hasFrameScript(frame)) mc.runFrameScript(frame);
    }

    // Dispatchers in the order they first registered for each broadcast
    // type; an entry that no longer listens is dropped at the next pass.
    private static var lists:Object = {};

    private static function isBroadcast(type:String):Boolean {
        return type == "enterFrame" || type == "exitFrame" || type == "frameConstructed" || type == "render" ||
               type == "activate" || type == "deactivate" || type == "throttle";
    }

    player_internal static function listenerAdded(d:EventDispatcher, type:String):void {
        if (!isBroadcast(type)) return;
        // Frame events reach display objects only.
        if ((type == "enterFrame" || type == "exitFrame" || type == "frameConstructed" || type == "render") && !(d is DisplayObject))
            return;
        var list:Array = lists[type];
        if (list == null) {
            list = [];
            lists[type] = list;
        }
        if (list.indexOf(d) < 0) list.push(d);
    }

    // Sends a fresh event of the type to every registered dispatcher, at
    // target, without event flow. Called by the player once per frame phase.
    player_internal static function broadcast(type:String):void {
        broadcastCopies(new Event(type));
    }

    // The throttle event with the player's new state and frame rate.
    player_internal static function broadcastThrottle(state:String, targetFrameRate:Number):void {
        broadcastCopies(new ThrottleEvent("throttle", false, false, state, targetFrameRate));
    }

    // Each listening dispatcher gets its own copy of the event.
    private static function broadcastCopies(model:Event):void {
        var type:String = model.type;
        var list:Array = lists[type];
        if (list == null || list.length == 0) return;
        var snapshot:Array = list.concat();
        for (var i:int = 0; i < snapshot.length; i++) {
            var d:EventDispatcher = snapshot[i];
            if (!d.hasEventListener(type)) {
                var at:int = list.indexOf(d);
                if (at >= 0) list.splice(at, 1);
                continue;
            }
            var e:Event = model.clone();
            e.m_target = d;
            e.m_currentTarget = d;
            d.callListeners(e, false);
        }
    }

    // Unloaded content (and what is below it) hears no more broadcasts, so
    // that the lists no longer keep it alive.
    player_internal static function dropBroadcastsUnder(root:DisplayObject):void {
        for (var type:String in lists) {
            var list:Array = lists[type];
            for (var i:int = list.length - 1; i >= 0; i--) {
                var d:DisplayObject = list[i] as DisplayObject;
                while (d != null && d != root) d = d.parent;
                if (d != null) list.splice(i, 1);
            }
        }
    }

    player_internal static function hasBroadcastListeners(type:String):Boolean {
        var list:Array = lists[type];
        return list != null && list.length > 0;
    }

    // Timers due on the player's clock: each entry fires at most once per
    // pass, earliest due first, then in the order they were started.
    private static var timers:Array = [];
    private static var timerSerial:Number = 0;

    player_internal static function addTimer(t:Timer, due:Number):void {
        t.m_due = due;
        t.m_serial = ++timerSerial;
        timers.push(t);
    }

    player_internal static function removeTimer(t:Timer):void {
        var at:int = timers.indexOf(t);
        if (at >= 0) timers.splice(at, 1);
    }

    player_internal static function runTimers(now:Number):void {
        var due:Array = [];
        for (var i:int = 0; i < timers.length; i++) {
            var t:Timer = timers[i];
            if (t.m_due > now) continue;
            // Earliest due first; the start order breaks ties.
            var at:int = due.length;
            while (at > 0 && laterThan(due[at - 1], t)) at--;
            due.splice(at, 0, t);
        }
        for (var j:int = 0; j < due.length; j++) {
            var next:Timer = due[j];
            if (timers.indexOf(next) >= 0) fireTimer(next); // else stopped by an earlier one
        }
    }

    private static function laterThan(a:Timer, b:Timer):Boolean {
        return a.m_due != b.m_due ? a.m_due > b.m_due : a.m_serial > b.m_serial;
    }

    private static function fireTimer(t:Timer):void {
        t.m_due = t.m_due + t.delay;
        try {
            t.fire();
        } catch (e:*) {
            uncaught(e, t);
        }
    }

    player_internal static function nextTimerDue():Number {
        var best:Number = Infinity;
        for (var i:int = 0; i < timers.length; i++)
            if (timers[i].m_due < best) best = timers[i].m_due;
        return best;
    }
}

}
