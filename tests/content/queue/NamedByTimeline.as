// movie: built
// qel: --frames 3
package {
import tevix.display.MovieClip;
import tevix.events.Event;
// Sealed: "kid" is declared, "stray" is not.
public class Box extends MovieClip {
  public var kid:MovieClip;
  public function Box() {
    addEventListener(Event.EXIT_FRAME, function(e:Event):void {
      trace("box exitFrame " + currentFrame + ": kid " + kid + " (" + (kid ? kid.name : "") + ")");
    });
  }
}
}
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.events.Event;
// A child a frame places under a name becomes its parent's property of that
// name once the frame's construction pass builds it; an auto-named child and
// one taken away before its turn do not.
public dynamic class NamedByTimeline extends MovieClip {
  public function NamedByTimeline() {
    var self:NamedByTimeline = this;
    trace("ctor: box " + self["box"]);
    addEventListener(Event.ADDED, function(e:Event):void {
      var d:DisplayObject = e.target as DisplayObject;
      if (d.parent == self && d.name == "later")
        trace("added later: property " + self["later"]);
    });
    addEventListener(Event.EXIT_FRAME, function(e:Event):void {
      var auto:Array = [];
      for (var i:int = 0; i < numChildren; i++) {
        var n:String = getChildAt(i).name;
        if (n.indexOf("instance") == 0 && self.hasOwnProperty(n))
          auto.push(n);
      }
      trace("root exitFrame " + currentFrame + ": later " + self["later"] + " (" + (self["later"] ? self["later"].name : "") +
            "), gone " + self["gone"] + ", auto-named properties " + auto.length);
    });
  }
}
}
