package {
import tevix.display.*;
import tevix.events.*;
// addChild and addChildAt of a child its container already holds: the
// child moves, no removal is sent, and "added" (then "addedToStage" on the
// stage) goes out as for any insertion, on and off the stage.
public class SameParentAddEvents extends Sprite {
  public function SameParentAddEvents() {
    var log:Array = [];
    function watch(d:DisplayObject):void {
      for each (var t:String in [Event.ADDED, Event.ADDED_TO_STAGE, Event.REMOVED, Event.REMOVED_FROM_STAGE])
        d.addEventListener(t, function(e:Event):void { log.push(e.type + ":" + DisplayObject(e.target).name); });
    }
    function order(s:Sprite):String { var a:Array = []; for (var i:int = 0; i < s.numChildren; i++) a.push(s.getChildAt(i).name); return a.join(","); }
    var off:Sprite = new Sprite();
    var on:Sprite = new Sprite();
    addChild(on);
    var rows:Array = [
      ["off stage addChild last again", off, function(c:Sprite, a:Sprite):void { c.addChild(a); }],
      ["off stage addChild first to last", off, function(c:Sprite, a:Sprite):void { c.addChild(c.getChildAt(0)); }],
      ["off stage addChildAt same index", off, function(c:Sprite, a:Sprite):void { c.addChildAt(c.getChildAt(1), 1); }],
      ["on stage addChild first to last", on, function(c:Sprite, a:Sprite):void { c.addChild(c.getChildAt(0)); }],
      ["on stage addChildAt 0", on, function(c:Sprite, a:Sprite):void { c.addChildAt(c.getChildAt(2), 0); }]
    ];
    for each (var row:Array in rows) {
      var c:Sprite = row[1];
      c.removeChildren();
      for (var i:int = 0; i < 3; i++) { var k:Sprite = new Sprite(); k.name = "k" + i; c.addChild(k); }
      var last:Sprite = Sprite(c.getChildAt(2));
      for (var j:int = 0; j < 3; j++) watch(c.getChildAt(j));
      log = [];
      row[2](c, last);
      trace(row[0] + ": " + order(c) + " [" + log.join(" ") + "]");
    }
    trace("end");
  }
}
}
