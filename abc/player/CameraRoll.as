// The device's photo album: addBitmapData saves a bitmap into it as a JPEG,
// browseForImage opens the picker, which the input script's pick lines
// answer (on this host the picker shows no window). Results arrive as events
// on a later turn, never inside the call.
package tevix.media {

import tevix.display.BitmapData;
import tevix.display.JPEGEncoderOptions;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.MediaEvent;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.geom.Rectangle;
import tevix.system.Security;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;

// 0, or the error id of a failed save.
[native("camera_saveJpeg")]
internal native function saveJpeg(jpeg:ByteArray):int;
// False while a browse is in progress.
[native("camera_browse")]
internal native function startBrowse():Boolean;
// null while the picker is open; else [picked, file name] with the picked
// bytes written into `into`.
[native("camera_browseResult")]
internal native function browseResult(into:ByteArray):Array;

internal function checkSandbox():void {
    var sandbox:String = Security.sandboxType;
    if (sandbox != Security.APPLICATION && sandbox != "runtime") PlayerGlue.throwError(SecurityError, 3205);
}

public class CameraRollBrowseOptions {
    private var m_width:Number = 0;
    private var m_height:Number = 0;
    private var m_origin:Rectangle = new Rectangle(0, 0, 0, 0);

    public function CameraRollBrowseOptions() { checkSandbox(); }

    public function get width():Number { return m_width; }
    public function set width(value:Number):void {
        if (!(value >= 0)) PlayerGlue.throwError(ArgumentError, 2004);
        m_width = value;
    }
    public function get height():Number { return m_height; }
    public function set height(value:Number):void {
        if (!(value >= 0)) PlayerGlue.throwError(ArgumentError, 2004);
        m_height = value;
    }
    public function get origin():Rectangle { return m_origin.clone(); }
    // The corners are rounded to whole pixels; a null rectangle is refused.
    public function set origin(value:Rectangle):void {
        if (value == null) PlayerGlue.throwError(ArgumentError, 2004);
        var x:Number = value.x, y:Number = value.y, w:Number = value.width, h:Number = value.height;
        if (x != x || y != y || w != w || h != h) PlayerGlue.throwError(ArgumentError, 2004);
        var left:Number = roundEven(x), top:Number = roundEven(y);
        var right:Number = roundEven(x + w), bottom:Number = roundEven(y + h);
        if (right < left || bottom < top) PlayerGlue.throwError(ArgumentError, 2004);
        m_origin = new Rectangle(left, top, right - left, bottom - top);
    }
    private static function roundEven(v:Number):Number {
        var f:Number = Math.floor(v);
        var d:Number = v - f;
        if (d > 0.5 || (d == 0.5 && f % 2 != 0)) return f + 1;
        return f;
    }
}

public class CameraRoll extends EventDispatcher {
    private var m_poll:Timer = null;

    public function CameraRoll() { checkSandbox(); }

    public static function get supportsAddBitmapData():Boolean { return true; }
    public static function get supportsBrowseForImage():Boolean { return true; }

    // Dispatches `e` on a later turn.
    private function later(e:Event):void {
        var t:Timer = Timer.paced(1, 1);
        t.addEventListener(TimerEvent.TIMER, function (te:TimerEvent):void { dispatchEvent(e); });
        t.start();
    }

    private function error(id:int):ErrorEvent {
        return new ErrorEvent(ErrorEvent.ERROR, false, false, "Error #" + id, id);
    }

    public function addBitmapData(bitmapData:BitmapData):void {
        if (bitmapData == null) PlayerGlue.throwError(TypeError, 2007, "bitmapData");
        var jpeg:ByteArray = new ByteArray();
        // A disposed bitmap throws 2015 here.
        bitmapData.encode(bitmapData.rect, new JPEGEncoderOptions(100), jpeg);
        var id:int = saveJpeg(jpeg);
        later(id != 0 ? error(id) : new Event(Event.COMPLETE));
    }

    public function browseForImage(value:CameraRollBrowseOptions = null):void {
        if (value != null) {
            var o:Rectangle = value.origin;
            if (!(value.width >= 0) || !(value.height >= 0) || o.width < 0 || o.height < 0)
                PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (!startBrowse()) {
            later(error(2041));
            return;
        }
        m_poll = Timer.paced(15);
        m_poll.addEventListener(TimerEvent.TIMER, poll);
        m_poll.start();
    }

    private function poll(e:TimerEvent):void {
        var bytes:ByteArray = new ByteArray();
        var r:Array = browseResult(bytes);
        if (r == null) return;
        m_poll.stop();
        m_poll.removeEventListener(TimerEvent.TIMER, poll);
        m_poll = null;
        if (!r[0]) {
            dispatchEvent(new Event(Event.CANCEL));
            return;
        }
        bytes.position = 0;
        dispatchEvent(new MediaEvent(MediaEvent.SELECT, false, false, MediaPromise.make(bytes, MediaType.IMAGE, null)));
    }
}

}
