// qel: --frames 2
package {
import tevix.display.DisplayObject;
import tevix.display.Sprite;
import tevix.events.Event;

// Removal and re-parenting by script: the events and their order, a removal
// from inside its own "removed" listener, the focus of a removed object.
public class RemovalRules extends Sprite {
  private var log:Array = [];

  private function watch(o:DisplayObject, name:String):void {
    for each (var type:String in [Event.ADDED, Event.ADDED_TO_STAGE, Event.REMOVED, Event.REMOVED_FROM_STAGE])
      o.addEventListener(type, (function(t:String):Function {
        return function(e:Event):void {
          log.push(name + " " + t + (e.target != e.currentTarget ? " from " + DisplayObject(e.target).name : "") +
                   " " + e.eventPhase);
        };
      })(type));
  }

  private function flush(what:String):void {
    trace(what + ": " + log.join(", "));
    log = [];
  }

  public function RemovalRules() {
    var a:Sprite = new Sprite(), b:Sprite = new Sprite(), c:Sprite = new Sprite(), kid:Sprite = new Sprite();
    a.name = "a"; b.name = "b"; c.name = "c"; kid.name = "kid";
    addChild(a); addChild(b);
    c.addChild(kid);
    watch(a, "a"); watch(b, "b"); watch(c, "c"); watch(kid, "kid");
    a.addChild(c);
    flush("add c with kid under a");
    b.addChild(c);
    flush("move c to b");
    b.addChildAt(c, 0);
    flush("c again into b at 0");
    b.removeChild(c);
    flush("remove c");
    trace("c parent " + c.parent + ", stage " + c.stage + ", kid stage " + kid.stage);

    // A removal from inside the removal's own "removed" listener.
    var d:Sprite = new Sprite();
    d.name = "d";
    a.addChild(d);
    var once:Boolean = false;
    d.addEventListener(Event.REMOVED, function(e:Event):void {
      if (e.target != d || once) return;
      once = true;
      try { a.removeChild(d); trace("inner removeChild returned"); }
      catch (err:Error) { trace("inner removeChild: " + err.errorID + " " + err.message); }
    });
    a.removeChild(d);
    trace("d parent after " + d.parent);

    // A focused object that leaves the stage takes the focus with it.
    var f:Sprite = new Sprite();
    a.addChild(f);
    stage.focus = f;
    trace("focus on f " + (stage.focus == f));
    a.removeChild(f);
    trace("focus after removal " + stage.focus);

    // The index order of addChildAt at 0 and past the end.
    var p:Sprite = new Sprite();
    var x:Sprite = new Sprite(), y:Sprite = new Sprite(), z:Sprite = new Sprite();
    x.name = "x"; y.name = "y"; z.name = "z";
    p.addChild(x); p.addChild(y);
    p.addChildAt(z, 0);
    p.setChildIndex(x, 2);
    var names:Array = [];
    for (var i:int = 0; i < p.numChildren; i++) names.push(p.getChildAt(i).name);
    trace("order " + names.join(" "));
    try { p.addChildAt(new Sprite(), 5); } catch (err2:Error) { trace("addChildAt 5: " + err2.errorID + " " + err2.message); }
    try { p.addChild(p); } catch (err3:Error) { trace("addChild self: " + err3.errorID); }
    try { x.addChild(p); } catch (err4:Error) { trace("addChild ancestor: " + err4.errorID); }
  }
}
}
