// Bitmap display objects: a node that shows a BitmapData.
package tevix.display {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;

use namespace player_internal;

public final class PixelSnapping {
    public static const NEVER:String = "never";
    public static const ALWAYS:String = "always";
    public static const AUTO:String = "auto";
}

[native(cls="BitmapClass", instance="BitmapObject", methods="auto")]
public class Bitmap extends DisplayObject {
    private var m_bitmapData:BitmapData = null;

    public function Bitmap(bitmapData:BitmapData = null, pixelSnapping:String = "auto", smoothing:Boolean = false) {
        // A bitmap chosen for the node before this body ran survives a
        // default argument.
        // A library subclass shows its bitmap character when given none.
        if (bitmapData == null && m_bitmapData == null) bitmapData = libraryData();
        if (bitmapData != null || m_bitmapData == null) this.bitmapData = bitmapData;
        this.pixelSnapping = pixelSnapping;
        this.smoothing = smoothing;
    }

    public function get bitmapData():BitmapData { return m_bitmapData; }
    public function set bitmapData(value:BitmapData):void {
        showData(value);
        m_bitmapData = value;
    }
    // Points the node at the pixels (2015 for a disposed BitmapData).
    private native function showData(value:BitmapData):void;
    private native function libraryData():BitmapData;

    public native function get pixelSnapping():String;
    public function set pixelSnapping(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "pixelSnapping");
        var code:int = value == PixelSnapping.NEVER ? 0 : value == PixelSnapping.ALWAYS ? 1 : value == PixelSnapping.AUTO ? 2 : -1;
        if (code < 0) PlayerGlue.throwError(ArgumentError, 2008, "pixelSnapping");
        setSnapping(code);
    }
    private native function setSnapping(code:int):void;

    public native function get smoothing():Boolean;
    public native function set smoothing(value:Boolean):void;
}

}
