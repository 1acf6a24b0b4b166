// The device's cameras. A Camera is a handle on one camera instance of the
// player (an id of the native camera service): its members read and write
// the instance's settings. Once per timer phase the cameras take their
// newest frames; the "activity" and "videoFrame" events that come back are
// raised here on the latest Camera object of each instance.
package tevix.media {

import tevix.display.BitmapData;
import tevix.events.ActivityEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;

[native("cam_isSupported")]
internal native function camIsSupported():Boolean;
[native("cam_names")]
internal native function camNames():Array;
// The instance id for the device of this index text (the default device
// when `isDefault`); 0 when there is no such device.
[native("cam_get")]
internal native function camGet(name:String, isDefault:Boolean):int;
// The ids whose Camera hears "activity" in; [id, kind (0 activity, 1
// videoFrame, 2 privacy answer), activating or muted] per event out.
[native("cam_process")]
internal native function camProcess(activityWanted:Array):Array;
[native("cam_scanHardware")]
internal native function camScanHardware():void;

// The instances the cameras of this player stand for, and the phase timer.
internal class CameraRegistry {
    internal static var byId:Object = {};
    internal static var ids:Array = [];
    private static var ticker:Timer = null;

    internal static function add(id:int, camera:Camera):void {
        if (byId[id] === undefined) ids.push(id);
        byId[id] = camera;
        if (ticker != null) return;
        ticker = Timer.paced(1);
        ticker.addEventListener(TimerEvent.TIMER, tick);
        ticker.start();
    }

    private static function tick(e:TimerEvent):void {
        var wanted:Array = [];
        for (var i:int = 0; i < ids.length; ++i) {
            var c:Camera = byId[ids[i]];
            if (c.hasEventListener(ActivityEvent.ACTIVITY)) wanted.push(ids[i]);
        }
        var events:Array = camProcess(wanted);
        for (var k:int = 0; k + 2 < events.length; k += 3) {
            var target:Camera = byId[events[k]];
            if (target == null) continue;
            if (events[k + 1] == 0) target.dispatchEvent(new ActivityEvent(ActivityEvent.ACTIVITY, false, false, events[k + 2]));
            else if (events[k + 1] == 2)
                target.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false,
                                                     events[k + 2] ? "Camera.Muted" : "Camera.Unmuted", "status"));
            else target.dispatchEvent(new Event(Event.VIDEO_FRAME));
        }
    }
}

[native(cls="CameraClass", instance="CameraObject", methods="auto")]
public final class Camera extends EventDispatcher {
    // A Camera made by script stands for no camera: its members read 0,
    // false or null and its setters do nothing.
    public function Camera() {
        super();
    }

    public static function get isSupported():Boolean { return camIsSupported(); }

    public static function get names():Array { return camNames(); }

    // The camera and microphone device lists are read afresh: a device
    // seen before keeps its camera or microphone; one that went stays
    // listed while an instance uses it.
    public static function _scanHardware():void { camScanHardware(); }

    public static function getCamera(name:String = null):Camera {
        var id:int = camGet(name, name == null);
        if (id == 0) return null;
        var c:Camera = new Camera();
        c.bind(id);
        CameraRegistry.add(id, c);
        return c;
    }

    private native function bind(id:int):void;

    public native function get activityLevel():Number;
    public native function get bandwidth():int;
    public native function get currentFPS():Number;
    public native function get fps():Number;
    public native function get height():int;
    public native function get index():int;
    public native function get keyFrameInterval():int;
    public native function get loopback():Boolean;
    public native function get motionLevel():int;
    public native function get motionTimeout():int;
    public native function get muted():Boolean;
    public native function get name():String;
    public native function get position():String;
    public native function get quality():int;
    public native function get width():int;

    public function setCursor(value:Boolean):void {}
    public native function setKeyFrameInterval(keyFrameInterval:int):void;
    public native function setLoopback(compress:Boolean = false):void;
    public native function setMode(width:int, height:int, fps:Number, favorArea:Boolean = true):void;
    public native function setMotionLevel(motionLevel:int, timeout:int = 2000):void;
    public native function setQuality(bandwidth:int, quality:int):void;

    // The current frame's pixels as ARGB words (big-endian) into `into`;
    // [width, height], or null when there is no frame.
    private native function frame(into:ByteArray):Array;

    public function drawToBitmapData(destination:BitmapData):void {
        if (destination == null) PlayerGlue.throwError(TypeError, 2007, "destination");
        var w:int = destination.width; // ArgumentError 2015 when disposed
        var bytes:ByteArray = new ByteArray();
        var size:Array = frame(bytes);
        if (size == null) return;
        var r:Rectangle = new Rectangle(0, 0, Math.min(size[0], w), Math.min(size[1], destination.height));
        if (r.width <= 0 || r.height <= 0) return;
        // Row by row: the frame may be wider than the destination.
        var row:ByteArray = new ByteArray();
        for (var y:int = 0; y < r.height; ++y) {
            row.length = 0;
            row.writeBytes(bytes, y * size[0] * 4, r.width * 4);
            row.position = 0;
            destination.setPixels(new Rectangle(0, y, r.width, 1), row);
        }
    }

    // An edge to the nearest whole pixel, halves to the even one.
    private static function edge(v:Number):Number {
        var f:Number = Math.floor(v);
        var d:Number = v - f;
        if (d > 0.5) return f + 1;
        if (d < 0.5) return f;
        return f % 2 == 0 ? f : f + 1;
    }

    // The current frame's pixels in the rectangle (each edge rounded to
    // whole pixels), cut to the frame, as ARGB words: at a byte array's
    // position in its byte order, or into a vector from index 0 (grown to
    // the count when shorter).
    private native function copyRect(left:Number, top:Number, right:Number, bottom:Number, bytes:Object,
                                     vector:Object):void;

    public function copyToByteArray(rect:Rectangle, destination:ByteArray):void {
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        if (destination == null) PlayerGlue.throwError(TypeError, 2007, "destination");
        copyRect(edge(rect.x), edge(rect.y), edge(rect.x + rect.width), edge(rect.y + rect.height), destination, null);
    }

    public function copyToVector(rect:Rectangle, destination:Vector.<uint>):void {
        if (rect == null) PlayerGlue.throwError(TypeError, 2007, "rect");
        if (destination == null) PlayerGlue.throwError(TypeError, 2007, "destination");
        copyRect(edge(rect.x), edge(rect.y), edge(rect.x + rect.width), edge(rect.y + rect.height), null, destination);
    }
}

}
