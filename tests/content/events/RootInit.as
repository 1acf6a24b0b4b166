// qel: --frames 3
// The root movie's loader info hears "init" once, after the exitFrame of
// the frame pass that built the document: a listener added in the document
// constructor hears it in frame 1, before frame 2 starts.
package {
import tevix.display.Sprite;
import tevix.events.Event;

public class RootInit extends Sprite {
  private var frame:int = 1;
  public function RootInit() {
    trace("constructed");
    var self:RootInit = this;
    loaderInfo.addEventListener(Event.INIT, function(e:Event):void {
      trace("init in frame " + frame + " target is root info " + (e.target === loaderInfo) + " content " +
            (loaderInfo.content === self));
    });
    loaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("complete in frame " + frame); });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace("exitFrame " + frame); });
    addEventListener(Event.ENTER_FRAME, function(e:Event):void { frame++; trace("enterFrame " + frame); });
  }
}
}
