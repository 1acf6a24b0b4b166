package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;

// The registry's two forms side by side: each case runs on dispatchers
// fresh from their constructor (whose first listener is kept on its own)
// and on dispatchers that had listeners before (a phase table already made),
// and both must hear the same calls in the same order.
public class ListenerForms extends Sprite {
  private var log:Array;

  public function ListenerForms() {
    var cases:Array = [
      ["one listener", function (make:Function):void {
        var d:EventDispatcher = make();
        d.addEventListener("x", hear("a"));
        note("has x " + d.hasEventListener("x") + " has y " + d.hasEventListener("y") + " will " + d.willTrigger("x"));
        d.dispatchEvent(new Event("x"));
        d.dispatchEvent(new Event("y"));
      }],
      ["added twice", function (make:Function):void {
        var d:EventDispatcher = make();
        var a:Function = hear("a");
        d.addEventListener("x", a, false, 1);
        d.addEventListener("x", a, false, 9);
        d.addEventListener("x", hear("b"), false, 5);
        d.dispatchEvent(new Event("x"));
      }],
      ["priorities", function (make:Function):void {
        var d:EventDispatcher = make();
        d.addEventListener("x", hear("low"), false, -2147483648);
        d.addEventListener("x", hear("zero"));
        d.addEventListener("x", hear("high"), false, 2147483647);
        d.addEventListener("x", hear("zero2"));
        d.dispatchEvent(new Event("x"));
      }],
      ["removed", function (make:Function):void {
        var d:EventDispatcher = make();
        var a:Function = hear("a");
        d.addEventListener("x", a);
        d.removeEventListener("x", hear("other"));
        d.removeEventListener("x", a, true);
        d.removeEventListener("y", a);
        note("kept " + d.hasEventListener("x"));
        d.removeEventListener("x", a);
        note("gone " + !d.hasEventListener("x") + " will " + d.willTrigger("x"));
        d.dispatchEvent(new Event("x"));
        d.addEventListener("x", a, false, 3);
        d.addEventListener("x", hear("b"), false, 4);
        d.dispatchEvent(new Event("x"));
      }],
      ["two types", function (make:Function):void {
        var d:EventDispatcher = make();
        d.addEventListener("x", hear("x1"));
        d.addEventListener("y", hear("y1"));
        d.addEventListener("x", hear("x2"), false, 1);
        d.dispatchEvent(new Event("y"));
        d.dispatchEvent(new Event("x"));
      }],
      ["added while heard", function (make:Function):void {
        var d:EventDispatcher = make();
        var added:Boolean = false;
        d.addEventListener("x", function (e:Event):void {
          note("a");
          if (added) return;
          added = true;
          d.addEventListener("x", hear("same priority"));
          d.addEventListener("x", hear("higher"), false, 5);
          d.addEventListener("x", hear("lower"), false, -5);
        });
        d.dispatchEvent(new Event("x"));
        note("|");
        d.dispatchEvent(new Event("x"));
      }],
      ["removed while heard", function (make:Function):void {
        var d:EventDispatcher = make();
        var self:Function = function (e:Event):void {
          note("a");
          d.removeEventListener("x", self);
          d.addEventListener("x", hear("b"));
        };
        d.addEventListener("x", self);
        d.dispatchEvent(new Event("x"));
        note("|");
        d.dispatchEvent(new Event("x"));
      }],
      ["capture beside bubble", function (make:Function):void {
        var d:EventDispatcher = make();
        var capture:Function = hear("capture");
        var bubble:Function = hear("bubble");
        d.addEventListener("x", capture, true);
        note("has " + d.hasEventListener("x"));
        d.dispatchEvent(new Event("x", true));
        d.addEventListener("x", bubble);
        d.dispatchEvent(new Event("x", true));
        d.removeEventListener("x", bubble, true);
        d.removeEventListener("x", capture);
        note("has " + d.hasEventListener("x"));
        d.removeEventListener("x", bubble);
        note("has " + d.hasEventListener("x"));
        d.removeEventListener("x", capture, true);
        note("has " + d.hasEventListener("x"));
      }],
      ["the event heard", function (make:Function):void {
        var holder:EventDispatcher = new EventDispatcher();
        var d:EventDispatcher = make(holder);
        d.addEventListener("x", function (e:Event):void {
          note("phase " + e.eventPhase + " target " + (e.target == holder) + " current " + (e.currentTarget == holder));
          e.preventDefault();
          e.stopImmediatePropagation();
        });
        d.addEventListener("x", hear("after stop"), false, -1);
        note("dispatch " + d.dispatchEvent(new Event("x", false, true)));
      }],
      ["throws", function (make:Function):void {
        var d:EventDispatcher = make();
        d.addEventListener("x", function (e:Event):void {
          note("a");
          throw new Error("from a");
        });
        d.addEventListener("x", hear("b"), false, -1);
        try {
          d.dispatchEvent(new Event("x"));
          note("went on");
        } catch (err:Error) {
          note("caught " + err.message);
        }
      }],
      ["nested", function (make:Function):void {
        var d:EventDispatcher = make();
        var depth:int = 0;
        d.addEventListener("x", function (e:Event):void {
          note("in " + depth);
          if (depth++ < 2) d.dispatchEvent(new Event("x"));
          note("out");
        });
        d.dispatchEvent(new Event("x"));
      }],
      ["methods", function (make:Function):void {
        var d:EventDispatcher = make();
        var o:Hearer = new Hearer("m", note);
        d.addEventListener("x", o.hear, false, 0, true);
        d.addEventListener("x", o.hear);
        d.dispatchEvent(new Event("x"));
        d.removeEventListener("x", o.hear);
        note("has " + d.hasEventListener("x"));
        d.addEventListener("x", o.hear);
        d.addEventListener("x", new Hearer("n", note).hear, false, 0, false);
        d.dispatchEvent(new Event("x"));
        var w:EventDispatcher = make();
        w.addEventListener("x", o.hear, false, 2, true);
        w.addEventListener("x", hear("strong"), false, 1);
        w.dispatchEvent(new Event("x"));
      }],
      ["clone sent on", function (make:Function):void {
        var d:EventDispatcher = make();
        var other:EventDispatcher = make();
        other.addEventListener("x", hear("other"));
        d.addEventListener("x", function (e:Event):void {
          note("d");
          other.dispatchEvent(e);
        });
        d.dispatchEvent(new Event("x"));
      }],
      ["display flow", function (make:Function):void {
        var parent:Sprite = make(null, true);
        var child:Sprite = make(null, true);
        parent.addChild(child);
        parent.addEventListener("x", hear("parent capture"), true);
        child.addEventListener("x", hear("child"));
        parent.addEventListener("x", hear("parent bubble"));
        child.dispatchEvent(new Event("x", true));
        note("|");
        child.dispatchEvent(new Event("x", false));
        note("| will " + child.willTrigger("x") + " " + new Sprite().willTrigger("x"));
      }]
    ];
    for (var i:int = 0; i < cases.length; i++) {
      var fresh:String = runCase(cases[i][1], false);
      var table:String = runCase(cases[i][1], true);
      trace(cases[i][0] + ": " + fresh + (fresh == table ? "" : "\n  DIFFERENT with a table: " + table));
    }
  }

  private function runCase(body:Function, withTable:Boolean):String {
    log = [];
    body(function (target:Object = null, display:Boolean = false):* {
      var d:EventDispatcher = display ? new Sprite() : new EventDispatcher(target as EventDispatcher);
      if (withTable) {
        // Two registrations and their removal leave the phase tables made.
        var f:Function = function (e:Event):void {};
        var g:Function = function (e:Event):void {};
        d.addEventListener("zz", f);
        d.addEventListener("zz", g);
        d.addEventListener("zz", f, true);
        d.removeEventListener("zz", f);
        d.removeEventListener("zz", g);
        d.removeEventListener("zz", f, true);
      }
      return d;
    });
    return log.join(" ");
  }

  private function note(s:String):void { log.push(s); }

  private function hear(name:String):Function {
    return function (e:Event):void { note(name); };
  }
}
}

import tevix.events.Event;
import tevix.events.EventDispatcher;

class Hearer {
  private var name:String;
  private var out:Function;
  public function Hearer(name:String, out:Function) { this.name = name; this.out = out; }
  public function hear(e:Event):void { out(name); }
}
