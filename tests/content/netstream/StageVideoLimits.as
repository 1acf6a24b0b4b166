package {
import tevix.display.Sprite;
import tevix.geom.Point;
import tevix.geom.Rectangle;
import tevix.media.StageVideo;

// The argument checks of a StageVideo plane's viewPort, pan and zoom: the
// limits (8191 and -8192 for the viewport, [-1, 1] for pan, [1, 16] for
// zoom) pass, what lies past them throws 2006, NaN, an infinity or a
// negative size 2004, null 2007; the class of the first two is RangeError
// in SWF 13 content.
public class StageVideoLimits extends Sprite {
  public function StageVideoLimits() {
    var sv:StageVideo = stage.stageVideos[0];
    var cases:Array = [
      ["viewPort 0 0 8191 8191", function():void { sv.viewPort = new Rectangle(0, 0, 8191, 8191); }],
      ["viewPort -8192 8191 1 1", function():void { sv.viewPort = new Rectangle(-8192, 8191, 1, 1); }],
      ["viewPort 0 0 8192 10", function():void { sv.viewPort = new Rectangle(0, 0, 8192, 10); }],
      ["viewPort -8193 0 1 1", function():void { sv.viewPort = new Rectangle(-8193, 0, 1, 1); }],
      ["viewPort 0 8192 1 1", function():void { sv.viewPort = new Rectangle(0, 8192, 1, 1); }],
      ["viewPort 10 10 -5 5", function():void { sv.viewPort = new Rectangle(10, 10, -5, 5); }],
      ["viewPort NaN 0 1 1", function():void { sv.viewPort = new Rectangle(NaN, 0, 1, 1); }],
      ["viewPort 0 0 Infinity 1", function():void { sv.viewPort = new Rectangle(0, 0, Infinity, 1); }],
      ["viewPort null", function():void { sv.viewPort = null; }],
      ["pan 1 -1", function():void { sv.pan = new Point(1, -1); }],
      ["pan 1.5 0", function():void { sv.pan = new Point(1.5, 0); }],
      ["pan NaN 0", function():void { sv.pan = new Point(NaN, 0); }],
      ["pan null", function():void { sv.pan = null; }],
      ["zoom 1 16", function():void { sv.zoom = new Point(1, 16); }],
      ["zoom 0.5 1", function():void { sv.zoom = new Point(0.5, 1); }],
      ["zoom 1 16.5", function():void { sv.zoom = new Point(1, 16.5); }],
      ["zoom -Infinity 1", function():void { sv.zoom = new Point(-Infinity, 1); }],
      ["zoom null", function():void { sv.zoom = null; }]
    ];
    for each (var c:Array in cases) {
      try {
        c[1]();
        trace(c[0] + ": accepted");
      } catch (e:Error) {
        trace(c[0] + ": " + e.name + " " + e.errorID);
      }
    }
    trace("kept: viewPort " + sv.viewPort + ", pan " + sv.pan + ", zoom " + sv.zoom);
    trace("done");
  }
}
}
