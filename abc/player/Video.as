// Video display objects: a timeline's video character, or a Video made by
// script that shows the pictures of an attached NetStream or Camera.
package tevix.media {

import tevix.display.DisplayObject;
import tevix.net.NetStream;

[native(cls="VideoClass", instance="VideoObject", methods="auto")]
public class Video extends DisplayObject {
    public function Video(width:int = 320, height:int = 240) {
        super();
        ctor(width, height);
    }
    // Sizes the object (RangeError 2006 for a size no bitmap may have).
    private native function ctor(width:int, height:int):void;

    public native function get deblocking():int;
    public native function set deblocking(value:int):void;
    public native function get smoothing():Boolean;
    public native function set smoothing(value:Boolean):void;
    // The size of the picture shown; 0 while there is none.
    public native function get videoWidth():int;
    public native function get videoHeight():int;
    // Shows nothing until the source's next picture.
    public native function clear():void;
    // null detaches the source shown; a Camera that stands for no camera
    // changes nothing.
    public function attachNetStream(netStream:NetStream):void { attachSource(netStream); }
    public function attachCamera(camera:Camera):void { attachSource(camera); }
    private native function attachSource(source:Object):void;
}

}
