// What the player's native side and the block's classes share: uncaught
// errors, the broadcast lists of frame and activation events, the timers
// that run on the player's clock, and the loader info of the root movie.
package tevix.events {

import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;
import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.FrameLabel;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.MovieClip;
import tevix.display.NativeWindow;
import tevix.display.Stage;
import tevix.display.InteractiveObject;
import tevix.text.TextField;
import tevix.text.ime.IIMEClient;
import tevix.utils.Dictionary;
import tevix.utils.Timer;
import tevix.net.NetConnection;

use namespace player_internal;

// Hands an error that escaped a listener, a timer or a frame script to the
// player: it offers an UncaughtErrorEvent, then writes the console. The
// error is the code's of `fn` when given (the listener that threw), else
// of the code running now.
[native("player_reportUncaught")]
internal native function reportUncaught(error:*, target:Object, fn:Function):void;

[native("net_contextUrl")]
internal native function contextUrl(context:int):String;

[native("player_reportUncaughtIn")]
internal native function reportUncaughtIn(error:*, context:int):void;

// The sandbox of the code running now ("runtime" for the player's own).
[native("net_sandboxType")]
internal native function runningSandbox():String;

// The code context of the movie whose code runs now (-1: the root movie's).
[native("player_runningContext")]
internal native function runningContext():int;

// Whether code of context `accessor` may script objects of context `target`.
[native("player_canAccess")]
internal native function canAccessContext(accessor:int, target:int):Boolean;

// Whether code of each context may script objects of the other, asked
// without reporting a refusal.
[native("player_shareEvents")]
internal native function contextsShareEvents(one:int, other:int):Boolean;

// Throws a new error of the class with the text of the error id, the
// details in place of "%1" to "%3".
[native("player_throwError")]
internal native function throwPlayerError(errorClass:*, id:int, details:*):void;

// The broadcast lists of the stage's display list, by number (see
// frameList): weak, in registration order.
[native("player_addEventObject")]
internal native function addEventObject(object:Object, list:int):void;
[native("player_removeEventObject")]
internal native function removeEventObject(object:Object, list:int):void;
[native("player_dropEventObject")]
internal native function dropEventObject(object:Object, list:int):void;
[native("player_eventObjects")]
internal native function eventObjects(list:int):Array;

// The core's running timers (see runTimers).
[native("player_timerStart")]
internal native function timerStart(t:Timer, delay:Number, paced:Boolean):Number;
[native("player_timerStop")]
internal native function timerStop(id:Number):void;
// updateAfterEvent: the stage is drawn once the event's handling ends.
[native("player_updateAfterEvent")]
internal native function requestUpdateAfterEventNative():void;
internal function requestUpdateAfterEvent():void {
    PlayerGlue.updateAsked = true;
    requestUpdateAfterEventNative();
}
// After a timer event: the stage drawn when one of its handlers asked.
[native("player_renderAfterEvent")]
internal native function renderAfterEvent():void;
[native("player_timersDue")]
internal native function timersDue(now:Number, fast:Boolean):Array;
[native("player_runningTimers")]
internal native function runningTimers():Array;

[native("player_contextOfObject")]
internal native function contextOfListener(d:DisplayObject):int;

public final class PlayerGlue {
    // The privileges application code holds ("fileWriteResource" is none of them).
    private static const APPLICATION_PRIVILEGES:Array = ["file", "fileRead", "fileWrite", "fileAppstore",
                                                         "filePathAccess", "fileTemp", "httpAll", "html",
                                                         "window", "screen"];

    // Whether the running code may use the privilege: the runtime's own code
    // holds every one, the application's those above, code of any other
    // sandbox (a movie the application loaded from elsewhere) none. A refusal
    // is a SecurityError whose message is the privilege's name. It lives
    // here, not in SecurityPrivilege, so that the file classes' first use at
    // the application's start sets up no script of the platform classes.
    player_internal static function checkPrivilege(name:String):void {
        var sandbox:String = runningSandbox();
        if (sandbox == "runtime") return;
        // A plain walk: Array's indexOf would set up Number's script (its
        // int and uint classes) on the application's start, which needs none.
        if (sandbox == "application") {
            for (var i:int = 0; i < APPLICATION_PRIVILEGES.length; i++)
                if (APPLICATION_PRIVILEGES[i] === name) return;
        }
        throw new SecurityError(name);
    }

    player_internal static function throwError(errorClass:Class, id:int, ...details):void {
        throwPlayerError(errorClass, id, details);
    }

    // A `client` takes handler calls: null and numbers, strings and
    // booleans are no objects to call them on.
    player_internal static function checkClient(value:*):void {
        var kind:String = typeof value;
        if (value == null || (kind != "object" && kind != "function" && kind != "xml"))
            throwPlayerError(TypeError, 2004, []);
    }

    // Calls the handler `name` of a network object's client. Nothing happens
    // for a missing member; a handler that throws, or a member that is no
    // function (TypeError 1006), is reported on `owner` as an "asyncError"
    // (2095 naming `className`) with the thrown error, and the caller goes
    // on. Gives [the handler's result] when a function was called, else null.
    player_internal static function callClientHandler(owner:EventDispatcher, className:String,
                                                      target:Object, name:String, args:Array):Array {
        var called:Boolean = false;
        try {
            var f:*;
            try {
                f = target[name];
            } catch (r:ReferenceError) {
                // A sealed client (the object itself) without the member: none.
                if (r.errorID == 1069) return null;
                throw r;
            }
            if (f === undefined) return null;
            if (!(f is Function)) throwPlayerError(TypeError, 1006, [name]);
            called = true;
            return [(f as Function).apply(target, args)];
        } catch (e:*) {
            var text:String = "Error #2095: " + className + " was unable to invoke callback " + name + ".";
            owner.dispatchEvent(new AsyncErrorEvent(AsyncErrorEvent.ASYNC_ERROR, false, false, text, e as Error));
        }
        return called ? [undefined] : null;
    }

    player_internal static function uncaught(error:*, target:Object, fn:Function = null):void {
        reportUncaught(error, target, fn);
    }

    player_internal static function uncaughtIn(error:*, context:int):void {
        reportUncaughtIn(error, context);
    }

    // An error event that found no listener: offered as an uncaught error,
    // else one console line ("Error #2044", the type's detail).
    player_internal static function unheard(event:*, type:String, detail:String):void {
        reportUnheard(event, type, detail);
    }

    // SecurityError 2193 naming the member unless the running code may
    // script objects of context `target`.
    player_internal static function checkAccess(target:int, member:String):void {
        var running:int = runningContext();
        if (running == target || canAccessContext(running, target)) return;
        throwPlayerError(SecurityError, 2193, [member, contextUrl(running), contextUrl(target)]);
    }
    player_internal static function urlOfContext(context:int):String { return contextUrl(context); }

    player_internal static function currentContext():int { return runningContext(); }
    player_internal static function canAccess(accessor:int, target:int):Boolean {
        return canAccessContext(accessor, target);
    }

    // The code context of each loader's movie, held weakly so that a
    // loader script dropped can go with its movie; the loader whose movie
    // is being opened (its document constructed) before its context is
    // known.
    private static var movieLoaders:Dictionary = new Dictionary(true);
    player_internal static var openingLoader:Loader = null;

    player_internal static function setLoaderContext(l:Loader, context:int):void {
        if (context >= 0) movieLoaders[l] = context;
        else delete movieLoaders[l];
    }

    player_internal static function loaderOfContext(context:int):Loader {
        if (context < 0) return null;
        for (var k:Object in movieLoaders)
            if (movieLoaders[k] === context) return k as Loader;
        return openingLoader;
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

    // Called by the player after the frame pass that built the document:
    // the root movie's loader info hears "init".
    player_internal static function rootInit():void {
        if (rootLoaderInfo != null) rootLoaderInfo.send(new Event(Event.INIT));
    }

    // Called by the player: a movie's import crossed between script-VM and
    // legacy movies; the loader info of the importing root hears it.
    player_internal static function importAcrossScriptWorlds(root:DisplayObject, text:String):void {
        var info:LoaderInfo = root.loaderInfo;
        if (info != null) info.send(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, text, 2125));
    }

    // Called by the player: true when the error is still to be written to
    // the console (nobody prevented the event's default). The event goes
    // over the chain of loaders of the faulting movie (code context
    // `context`): captured from the root movie's loader info inwards, at
    // its own loader info, then bubbling outwards. A loader or loader info
    // whose movie may not reach the faulting movie's code is left out, and
    // a loader left out ends the chain.
    player_internal static function dispatchUncaught(error:*, context:int):Boolean {
        if (uncaughtListeners <= 0) return true;
        var event:UncaughtErrorEvent = new UncaughtErrorEvent("uncaughtError", true, true, error);
        // Pairs [loader info, loader] from the faulting movie outwards; the
        // faulting movie's own info is the target, not part of its pair.
        var own:LoaderInfo = null;
        var pairs:Array = [];
        var ctx:int = context;
        for (var depth:int = 0; depth < 4096; depth++) {
            var l:Loader = loaderOfContext(ctx);
            var info:LoaderInfo = l != null ? l.contentLoaderInfo : rootInfo();
            var pair:Array = [null, null];
            if (own == null) own = info;
            else if (canAccess(ctx, context)) pair[0] = info;
            pairs.push(pair);
            if (l == null) break;
            var owner:int = l.m_ownerContext;
            if (!canAccess(owner, context)) break;
            pair[1] = l;
            ctx = owner;
        }
        event.m_target = own;
        event.m_stop = false;
        event.m_stopImmediate = false;
        var i:int;
        event.m_phase = EventPhase.CAPTURING_PHASE;
        for (i = pairs.length - 1; i >= 0; i--)
            if (!deliverUncaught(event, pairs[i], true)) return finishUncaught(event);
        event.m_phase = EventPhase.AT_TARGET;
        if (!deliverUncaught(event, [own], false)) return finishUncaught(event);
        event.m_phase = EventPhase.BUBBLING_PHASE;
        for (i = 0; i < pairs.length; i++)
            if (!deliverUncaught(event, pairs[i], false)) break;
        return finishUncaught(event);
    }

    private static function finishUncaught(event:UncaughtErrorEvent):Boolean {
        event.m_currentTarget = null;
        return !event.isDefaultPrevented();
    }

    // The uncaught-error listeners of the objects of one pair; false once
    // propagation was stopped (at once for stopImmediatePropagation, after
    // the pair for stopPropagation).
    private static function deliverUncaught(event:UncaughtErrorEvent, objects:Array, capture:Boolean):Boolean {
        for (var i:int = 0; i < objects.length; i++) {
            var o:Object = objects[i];
            if (o == null) continue;
            event.m_currentTarget = o;
            var d:EventDispatcher = o.uncaughtErrorEvents;
            if (d != null) d.callListeners(event, capture);
            if (event.m_stopImmediate) return false;
        }
        return !event.m_stop;
    }

    // The platform's input method for a focused object that is no text
    // field: script supplies the client that takes the composition when it
    // hears "imeStartComposition"; the client is kept until the
    // composition is confirmed. False when nothing took the input.
    private static var s_imeClient:IIMEClient = null;
    private static var s_imeTarget:InteractiveObject = null;
    private static var s_imeConfirming:Boolean = false;

    private static function imeFocus():InteractiveObject {
        var focused:InteractiveObject = theStage != null ? theStage.focus : null;
        return focused is TextField ? null : focused;
    }

    private static function imeClientFor(target:InteractiveObject):IIMEClient {
        if (s_imeClient != null && s_imeTarget === target) return s_imeClient;
        s_imeClient = null;
        s_imeTarget = null;
        if (target == null || target.stage == null || !target.willTrigger(IMEEvent.IME_START_COMPOSITION)) return null;
        var start:IMEEvent = new IMEEvent(IMEEvent.IME_START_COMPOSITION, true, false, "", null);
        try {
            target.dispatchEvent(start);
        } catch (e:*) {
            uncaught(e, target);
        }
        if (start.imeClient == null) return null;
        s_imeClient = start.imeClient;
        s_imeTarget = target;
        return s_imeClient;
    }

    player_internal static function imeCompose(text:String, selBegin:String, selEnd:String):Boolean {
        var client:IIMEClient = imeClientFor(imeFocus());
        if (client == null) return false;
        try {
            client.updateComposition(text, null, int(selBegin), int(selEnd));
        } catch (e:*) {}
        return true;
    }

    player_internal static function imeConfirm(text:String):Boolean {
        var target:InteractiveObject = imeFocus();
        var client:IIMEClient = s_imeTarget === target ? s_imeClient : null;
        if (client == null || s_imeConfirming) return false;
        try {
            client.confirmComposition(text, false);
        } catch (e:*) {}
        s_imeConfirming = true;
        try {
            target.dispatchEvent(new TextEvent(TextEvent.TEXT_INPUT, true, true, text));
        } catch (e:*) {
            uncaught(e, target);
        } finally {
            s_imeConfirming = false;
        }
        s_imeClient = null;
        s_imeTarget = null;
        return true;
    }

    // A handler asked for the stage to be drawn after its event.
    player_internal static var updateAsked:Boolean = false;

    // The one stage; the root movie's document object hangs under it.
    player_internal static var theStage:Stage = null;

    player_internal static function stage():Stage {
        if (theStage == null) theStage = new Stage();
        return theStage;
    }

    // Called by the player for the related object of an input event: false
    // when the code that made it and the code that made the target may
    // not script each other both ways (the event then carries no related
    // object, and says so).
    player_internal static function relatedAccessible(target:DisplayObject, related:DisplayObject):Boolean {
        if (target == null || related == null) return true;
        var one:int = target.creatorContext(), other:int = related.creatorContext();
        return one == other || contextsShareEvents(one, other);
    }

    player_internal static function markRelatedInaccessible(event:Object):void {
        try {
            if (event.isRelatedObjectInaccessible !== undefined) event.isRelatedObjectInaccessible = true;
        } catch (e:Error) {}
    }

    // Called by the player once the document object is built.
    // The document is the root movie's root, already under the stage when
    // its node is: it hears "added" and "addedToStage" all the same.
    player_internal static function attachRoot(root:DisplayObject):void {
        if (root == null) return;
        var s:Stage = stage();
        if (root.parentUnchecked == null) {
            s.addChild(root);
        } else if (root.parentUnchecked === s) {
            // Its timeline's children hear their own from the frame's
            // construction pass.
            root.dispatchEvent(new Event(Event.ADDED, true));
            root.dispatchEvent(new Event(Event.ADDED_TO_STAGE));
        }
    }

    // addedToStage or removedFromStage to an object and then to each of its
    // descendants, parents before children, not bubbling. The children are
    // the ones the object had before its listeners ran: a child a listener
    // adds hears of the stage through its own addChild, and one a listener
    // takes away (or takes off the stage) hears nothing more from here.
    player_internal static function stageSubtree(d:DisplayObject, type:String):void {
        // Depth first, parents before children, without recursion: a
        // deep tree must not run out of stack. Each child waits with the
        // listener count at which its parent was last seen on the stage:
        // while no listener has run since, it is still there.
        var pending:Array = [d];
        var parents:Array = [null];
        var seen:Array = [0];
        while (pending.length > 0) {
            var o:DisplayObject = pending.pop();
            var from:DisplayObjectContainer = parents.pop();
            var at:uint = seen.pop();
            // Either way the subtree still hangs under the stage while it
            // hears.
            if (from != null && o.parentUnchecked !== from) continue;
            if (from != null && at != EventDispatcher.listenerCalls && o.stage == null) continue;
            at = EventDispatcher.listenerCalls;
            var c:DisplayObjectContainer = o as DisplayObjectContainer;
            var kids:Array = c != null ? c.childList() : null;
            o.dispatchEvent(new Event(type));
            if (kids == null) continue;
            for (var i:int = kids.length - 1; i >= 0; i--) {
                pending.push(kids[i]);
                parents.push(c);
                seen.push(at);
            }
        }
    }

    // A text field with images is about to hear "change" or "scroll": its
    // images follow the text first.
    player_internal static function textImagesMoved(field:Object):void {
        var f:TextField = field as TextField;
        if (f != null) f.imagesMoved();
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

    // After a clip's frame scripts: the goto one of them held back.
    player_internal static function flushPendingGoto(clip:Object):void {
        var mc:MovieClip = clip as MovieClip;
        if (mc != null) mc.flushPendingGoto();
    }

    // Dispatchers in the order they first registered for each broadcast
    // type the player keeps (activation and throttle); an entry that no
    // longer listens is dropped at the next pass. The frame events and render
    // go to the display list's own lists.
    private static var lists:Object = {};

    private static function isBroadcast(type:String):Boolean {
        return type == "activate" || type == "deactivate" || type == "throttle";
    }

    // The display list's list of a frame event or render, -1 for others.
    private static function frameList(type:String):int {
        if (type == "enterFrame") return 0;
        if (type == "frameConstructed") return 1;
        if (type == "exitFrame") return 2;
        if (type == "frameLabel") return 3;
        if (type == "render") return 4;
        return -1;
    }

    player_internal static function listenerAdded(d:EventDispatcher, type:String):void {
        var k:int = frameList(type);
        if (k == 3) {
            // Only a frame label can hear of its frame; the listener stays
            // registered all the same.
            if (!(d is FrameLabel)) throwError(TypeError, 3722);
            addEventObject(d, k);
            return;
        }
        if (k >= 0) {
            // Frame events and render reach display objects only.
            if (d is DisplayObject) addEventObject(d, k);
            return;
        }
        if (!isBroadcast(type)) return;
        // A window hears of its own activation, not of the application's.
        if (type != "throttle" && d is NativeWindow) return;
        var list:Array = lists[type];
        if (list == null) {
            list = [];
            lists[type] = list;
        }
        if (list.indexOf(d) < 0) list.push(d);
    }

    // A listener record went: the object leaves the frame lists once it has
    // no listener of the type left; render keeps a count of registrations.
    player_internal static function listenerRemoved(d:EventDispatcher, type:String):void {
        var k:int = frameList(type);
        if (k < 0 || !(d is DisplayObject || (k == 3 && d is FrameLabel))) return;
        if (k == 4 || !d.hasEventListener(type)) removeEventObject(d, k);
    }

    // Sends a fresh event of the type to every registered dispatcher, at
    // target, without event flow. Called by the player once per frame phase.
    player_internal static function broadcast(type:String):void {
        // No event is made while no one is registered for the type: most
        // frames of most movies broadcast to empty lists.
        var k:int = frameList(type);
        var list:Array = k >= 0 ? null : lists[type];
        var snapshot:Array = k >= 0 ? eventObjects(k) : (list == null ? null : list.concat());
        if (snapshot == null || snapshot.length == 0) return;
        sendCopies(new Event(type), k, list, snapshot);
    }

    // "frameLabel" to each listening label whose clip is on its frame, in
    // registration order. Called after frameConstructed each frame, and
    // when script moves a clip to another frame.
    player_internal static function broadcastFrameLabel():void {
        var snapshot:Array = eventObjects(3);
        for (var i:int = 0; i < snapshot.length; i++) {
            var label:FrameLabel = snapshot[i] as FrameLabel;
            if (label == null) continue;
            if (!label.hasEventListener("frameLabel")) {
                removeEventObject(label, 3);
                continue;
            }
            if (!label.reached()) continue;
            var e:Event = new Event("frameLabel");
            e.m_target = label;
            e.m_currentTarget = label;
            label.callListeners(e, false);
        }
        snapshot.length = 0; // see broadcastCopies
    }

    // The sound mix every button of the player shares, in whole hundredths:
    // volume, leftToLeft, leftToRight, rightToRight, rightToLeft.
    player_internal static var buttonSoundMix:Array = [100, 100, 0, 100, 0];

    // The code contexts that called Stage.invalidate since the last render.
    private static var renderRequesters:Array = [];
    private static var inRender:Boolean = false;
    player_internal static function requestRender():void {
        var running:int = runningContext();
        if (renderRequesters.indexOf(running) < 0) renderRequesters.push(running);
    }

    // Before a render that some code asked for: "render" to each registered
    // object on the stage whose movie and a requester may script each
    // other, in registration order; then the requests are spent. Requests
    // made by the handlers themselves go with them.
    // A listener for the stage videos' availability waits for the next render.
    player_internal static var videoAvailabilityPending:Boolean = false;

    player_internal static function broadcastRender():void {
        if (videoAvailabilityPending && !inRender) {
            videoAvailabilityPending = false;
            // This host's view offers one video plane.
            if (theStage != null)
                theStage.dispatchEvent(new StageVideoAvailabilityEvent(StageVideoAvailabilityEvent.STAGE_VIDEO_AVAILABILITY,
                                                                       false, false,
                                                                       theStage.stageVideos.length > 0 ? "available" : "unavailable"));
        }
        if (inRender || renderRequesters.length == 0) return;
        inRender = true;
        try {
            var snapshot:Array = eventObjects(4);
            for (var i:int = 0; i < snapshot.length; i++) {
                var d:DisplayObject = snapshot[i] as DisplayObject;
                if (d == null || d.stage == null || !d.hasEventListener("render")) continue;
                var own:int = contextOfListener(d);
                for (var k:int = 0; k < renderRequesters.length; k++) {
                    var asker:int = renderRequesters[k];
                    if (asker == own || (canAccessContext(own, asker) && canAccessContext(asker, own))) {
                        var e:Event = new Event("render");
                        e.m_target = d;
                        e.m_currentTarget = d;
                        d.callListeners(e, false);
                        break;
                    }
                }
            }
            snapshot.length = 0; // see broadcastCopies
        } finally {
            renderRequesters.length = 0;
            inRender = false;
        }
    }

    // The throttle event with the player's new state and frame rate.
    player_internal static function broadcastThrottle(state:String, targetFrameRate:Number):void {
        broadcastCopies(new ThrottleEvent("throttle", false, false, state, targetFrameRate));
    }

    // The native application's life-cycle events from the host ("invoke",
    // "suspend", "exiting", "status"), handed to the application object once
    // content has made it; true when a listener prevented the default.
    player_internal static var applicationEvents:Function = null;
    // What the application's start published, which NativeApplication gives
    // out: the descriptor as read, the texts of its id, versionNumber and
    // version elements as they stand, and the root content's folder. They
    // live here, so that the start makes none of the application classes
    // before content asks for them.
    // The descriptor's text when the host took its texts itself: parsed
    // when content first asks for the descriptor (startDescriptor), so that
    // the start sets up no XML.
    private static var startDescriptorText:String = null;
    private static var startDescriptorXML:XML = null;
    player_internal static function get startDescriptor():XML {
        if (startDescriptorXML == null && startDescriptorText != null) {
            // Read as the start reads it: under XML's default parse settings,
            // whatever content has set since.
            var comments:Boolean = XML.ignoreComments;
            var instructions:Boolean = XML.ignoreProcessingInstructions;
            var white:Boolean = XML.ignoreWhitespace;
            XML.ignoreComments = true;
            XML.ignoreProcessingInstructions = true;
            XML.ignoreWhitespace = true;
            try {
                startDescriptorXML = new XML(startDescriptorText);
            } finally {
                XML.ignoreComments = comments;
                XML.ignoreProcessingInstructions = instructions;
                XML.ignoreWhitespace = white;
            }
            startDescriptorText = null;
        }
        return startDescriptorXML;
    }
    player_internal static var startIdText:String = "";
    player_internal static var startVersionNumberText:String = "";
    player_internal static var startVersionText:String = "";
    // The root content's folder as the host gave it; its File is made when
    // first asked for (startContentDirectory), so that the start makes no
    // File.
    private static var startContentPath:String = null;
    private static var startContentName:String = null;
    private static var startContentFile:File = null;
    player_internal static function get startContentDirectory():File {
        if (startContentFile == null && startContentPath)
            startContentFile = hostFile(startContentPath, startContentName);
        return startContentFile;
    }


    private static function childText(xml:XML, name:String):String {
        for each (var c:XML in xml.AS3::children()) {
            if (c.AS3::nodeKind() == "element" && c.AS3::localName() == name) {
                var text:String = c.AS3::text();
                return text;
            }
        }
        return "";
    }

    // A File for a path the host hands over absolute and already in its
    // plain form (no empty, "." or ".." parts, no trailing slash) with its
    // last part as `name`: what the File constructor would make of it,
    // without parsing it again.
    private static function hostFile(path:String, name:String):File {
        var f:File = new File();
        f.setHostFileInfo(path, name);
        return f;
    }

    // The descriptor read through a File and a FileStream opened for
    // reading (the whole file into a ByteArray), as UTF-8 text. A method of
    // its own: the start runs it only when the host could not read the
    // file, and it is verified only then.
    private static function readDescriptor(path:String, name:String):String {
        var file:File = hostFile(path, name);
        var stream:FileStream = new FileStream();
        stream.open(file, FileMode.READ);
        var bytes:ByteArray = new ByteArray();
        try {
            stream.readBytes(bytes);
        } finally {
            stream.close();
        }
        return bytes.readUTFBytes(bytes.length);
    }

    // The application's start: the descriptor's text is parsed as XML; the
    // XML, its id and version texts and the content folder are kept for the
    // native application. The host hands over the text as readDescriptor
    // would give it (`descriptorText`, decoded from the file's bytes as
    // readUTFBytes decodes them); without it the descriptor is read here.
    // Answers "id:" and the id element's text, or "error:" and why the
    // descriptor cannot start the application.
    player_internal static function startApplication(descriptorPath:String, descriptorName:String,
                                                     contentPath:String, contentName:String,
                                                     descriptorText:String = null):String {
        var xml:XML;
        try {
            xml = new XML(descriptorText != null ? descriptorText : readDescriptor(descriptorPath, descriptorName));
        } catch (e:Error) {
            return "error:" + e.toString();
        }
        if (xml.AS3::nodeKind() != "element" || xml.AS3::localName() != "application")
            return "error:the root element is not <application>";
        // A descriptor in a namespace of no known version starts as well:
        // the host gives it the API version of the oldest descriptors.
        startDescriptorXML = xml;
        startDescriptorText = null;
        startIdText = childText(xml, "id");
        startVersionNumberText = childText(xml, "versionNumber");
        startVersionText = childText(xml, "version");
        startContentPath = contentPath;
        startContentName = contentName;
        startContentFile = null;
        return "id:" + startIdText;
    }
    // The start of an application whose descriptor the host read and found
    // plain: its text (parsed when first asked for) and the texts of its id,
    // versionNumber and version elements, as startApplication would keep
    // them. Answers as startApplication does.
    player_internal static function startPlainApplication(descriptorText:String, idText:String,
                                                          versionNumberText:String, versionText:String,
                                                          contentPath:String, contentName:String):String {
        startDescriptorXML = null;
        startDescriptorText = descriptorText;
        startIdText = idText;
        startVersionNumberText = versionNumberText;
        startVersionText = versionText;
        startContentPath = contentPath;
        startContentName = contentName;
        startContentFile = null;
        return "id:" + idText;
    }
    // The title of the application's first window, set down at the end of
    // the start (null until then); the window itself is made when content
    // first asks the stage for it.
    player_internal static var initialWindowTitle:String = null;
    player_internal static function createInitialWindow(title:String):String {
        initialWindowTitle = title == null ? "" : title;
        return "window";
    }
    player_internal static function applicationEvent(type:String, reason:String, ...args):Boolean {
        if (applicationEvents != null) return applicationEvents(type, reason, args);
        // An invoke event is kept for the native application content makes
        // later (reason and arguments, in order).
        if (type == "invoke") {
            if (earlyInvokes == null) earlyInvokes = [];
            earlyInvokes.AS3::push(reason, args);
        }
        return false;
    }
    private static var earlyInvokes:Array = null;
    player_internal static function takeEarlyInvokes():Array {
        var list:Array = earlyInvokes == null ? [] : earlyInvokes;
        earlyInvokes = null;
        return list;
    }

    // The window entered or left full screen after content asked (a
    // request the host held back): the stage hears "fullScreen".
    player_internal static function stageFullScreenEvent(on:String):Boolean {
        if (theStage != null) theStage.dispatchEvent(new FullScreenEvent(FullScreenEvent.FULL_SCREEN, false, false,
                                                                         on == "true", false));
        return false;
    }

    // A Video object shows its first picture, or one of a new size: it
    // hears "renderState" (not bubbling, not cancelable).
    player_internal static function videoRenderState(video:EventDispatcher, status:String, codecInfo:String):void {
        var e:VideoEvent = new VideoEvent(VideoEvent.RENDER_STATE, false, false, status);
        e.m_codecInfo = codecInfo;
        video.dispatchEvent(e);
    }

    // The stage's orientation events from the platform's view controller;
    // true when a listener prevented the default ("orientationChanging"
    // only: "orientationChange" cannot be cancelled).
    // The stage size script sees changed (the view's, in "noScale").
    player_internal static function stageResize():void {
        if (theStage != null) theStage.dispatchEvent(new Event(Event.RESIZE));
    }

    player_internal static function stageOrientationEvent(type:String, before:String, after:String):Boolean {
        if (theStage == null) return false;
        var event:StageOrientationEvent = new StageOrientationEvent(type, false, type == "orientationChanging",
                                                                    before, after);
        theStage.dispatchEvent(event);
        return event.isDefaultPrevented();
    }

    // Each listening dispatcher gets its own copy of the event. The walk is
    // over a snapshot: handlers that add or remove listeners change only
    // later broadcasts. The snapshot is emptied after the walk: the frame
    // lists hold their objects weakly, and a stale word naming the snapshot
    // on the conservatively scanned stack would otherwise keep every object
    // in it (unloaded content among them) alive, so that the next snapshot
    // held them again and they were never freed.
    private static function broadcastCopies(model:Event):void {
        var type:String = model.type;
        var k:int = frameList(type);
        var list:Array = k >= 0 ? null : lists[type];
        var snapshot:Array = k >= 0 ? eventObjects(k) : (list == null ? null : list.concat());
        if (snapshot == null || snapshot.length == 0) return;
        sendCopies(model, k, list, snapshot);
    }

    // A copy of the model to each dispatcher of the snapshot that still
    // listens for its type; the others leave the list (k: frameList's).
    private static function sendCopies(model:Event, k:int, list:Array, snapshot:Array):void {
        var type:String = model.type;
        for (var i:int = 0; i < snapshot.length; i++) {
            var d:EventDispatcher = snapshot[i];
            if (!d.hasEventListener(type)) {
                if (k >= 0) {
                    if (k != 4) removeEventObject(d, k);
                } else {
                    var at:int = list.indexOf(d);
                    if (at >= 0) list.splice(at, 1);
                }
                continue;
            }
            var e:Event = model.clone();
            e.m_target = d;
            e.m_currentTarget = d;
            d.callListeners(e, false);
        }
        snapshot.length = 0;
    }

    // Unloaded content (and what is below it) hears no more broadcasts, so
    // that the lists no longer keep it alive.
    player_internal static function dropBroadcastsUnder(root:DisplayObject):void {
        for (var type:String in lists) {
            var list:Array = lists[type];
            for (var i:int = list.length - 1; i >= 0; i--) {
                if (isUnder(list[i] as DisplayObject, root)) list.splice(i, 1);
            }
        }
        // The frame events and render of the objects below it end too.
        for (var k:int = 0; k <= 4; k++) {
            var objects:Array = eventObjects(k);
            for (var j:int = 0; j < objects.length; j++)
                if (isUnder(objects[j] as DisplayObject, root)) dropEventObject(objects[j], k);
        }
    }

    private static function isUnder(d:DisplayObject, root:DisplayObject):Boolean {
        while (d != null && d != root) d = d.parentUnchecked;
        return d != null;
    }

    player_internal static function hasBroadcastListeners(type:String):Boolean {
        var k:int = frameList(type);
        if (k >= 0) return eventObjects(k).length > 0;
        var list:Array = lists[type];
        return list != null && list.length > 0;
    }

    // Timers due on the player's clock: each running timer fires at most
    // once per pass, in the order they were started. The core keeps the running timers (a heap by due time and
    // start order); each start of a timer has an id of its own, so one
    // stopped or started again by an earlier handler of the pass does not
    // fire in it.
    player_internal static function addTimer(t:Timer, delay:Number, paced:Boolean = false):Number {
        return timerStart(t, delay, paced);
    }

    player_internal static function removeTimer(id:Number):void {
        timerStop(id);
    }

    // Stops every timer (and so every interval and timeout) that code of
    // one of these contexts started.
    player_internal static function stopTimersOf(contexts:Array):void {
        var all:Array = runningTimers();
        var doomed:Array = [];
        for (var i:int = 0; i < all.length; i++)
            if (contexts.indexOf(Timer(all[i]).m_context) >= 0) doomed.push(all[i]);
        for (var j:int = 0; j < doomed.length; j++) Timer(doomed[j]).stop();
    }

    // Between frames on the real clock, when a connection's socket has news:
    // the connections' poll timers fire as in the timer pass, so answers
    // reach their handlers without waiting for the next frame.
    player_internal static function pollNetConnections():void {
        var due:Array = NetConnection.pollTimers();
        for (var i:int = 0; i < due.length; i++) {
            var t:Timer = due[i];
            if (!t.running) continue; // stopped by an earlier one
            try {
                t.fire();
            } catch (e:*) {
                uncaught(e, t);
            }
            // Only a handler that asked for it draws the stage.
            if (updateAsked) {
                updateAsked = false;
                renderAfterEvent();
            }
        }
        due.length = 0;
    }

    // A pass between frames (fast) runs only the timers faster than the
    // frame rate.
    player_internal static function runTimers(now:Number, fast:Boolean = false):void {
        var due:Array = timersDue(now, fast);
        var n:int = due.length;
        // The start each was taken for: one stopped or restarted by an
        // earlier handler of the pass has another (or none).
        var ids:Array = new Array(n);
        var i:int;
        for (i = 0; i < n; i++) ids[i] = Timer(due[i]).m_timerId;
        for (i = 0; i < n; i++) {
            var t:Timer = due[i];
            if (t.m_timerId !== ids[i]) continue;
            try {
                t.fire();
            } catch (e:*) {
                uncaught(e, t);
            }
            // Only a handler that asked for it draws the stage.
            if (updateAsked) {
                updateAsked = false;
                renderAfterEvent();
            }
        }
        // Emptied for the reason broadcastCopies gives: a stale word naming
        // it would keep the timers, their listeners and their movies.
        due.length = 0;
    }
}

}
