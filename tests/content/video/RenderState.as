// movie: built
// qel: --frames 40
package {
import tevix.utils.ByteArray;
public class SizeFlv extends ByteArray {}
}
package {
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.VideoEvent;
import tevix.media.Video;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;

// "renderState" reaches a Video object with its first picture and with
// every later change of the picture's size, never for a picture of the
// size it told last: a timeline character over pictures 32, 32, 48, 48, 32
// and 32 wide, and a script Video showing a stream of 32, 48 and 32 wide
// pictures, three of each.
public class RenderState extends MovieClip {
  private var frame:int = 0;
  private var streamVideo:Video = new Video(48, 16);
  private var streamLines:Array = [];
  private var ns:NetStream;

  public function RenderState() {
    var placed:Video = getChildByName("timeline") as Video;
    listen(placed, "timeline");
    // A listener above it hears nothing: the event does not bubble.
    addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
      trace("document heard " + e.type + " at " + e.eventPhase);
    });
    listen(streamVideo, "stream");
    addChild(streamVideo);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    streamVideo.attachNetStream(ns);
    ns.play(null);
    ns.appendBytes(new SizeFlv());
    ns.appendBytesAction(NetStreamAppendBytesAction.END_SEQUENCE);
    addEventListener(Event.ENTER_FRAME, onFrame);
    trace("constructed, " + placed.videoWidth + "x" + placed.videoHeight + " shown");
  }

  private function listen(v:Video, name:String):void {
    v.addEventListener(VideoEvent.RENDER_STATE, function(e:VideoEvent):void {
      var line:String = name + " " + e.type + " " + e.status + " bubbles " + e.bubbles + " cancelable " +
                        e.cancelable + " codecInfo " + e.codecInfo + " target " + (e.target == v) + " " +
                        v.videoWidth + "x" + v.videoHeight + " " + (e is VideoEvent);
      // The timeline's pictures follow its frames; the stream's its clock,
      // so they are told at the end.
      if (name == "timeline") trace(line + " on frame " + currentFrame);
      else streamLines.push(line);
    });
  }

  private function onFrame(e:Event):void {
    ++frame;
    if (frame == 39) trace(streamLines.join("\n"));
  }
}
}
