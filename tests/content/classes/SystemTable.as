// qel: --frames 12
package {
import tevix.display.BitmapData;
import tevix.display.NativeMenu;
import tevix.display.NativeMenuItem;
import tevix.display.Sprite;
import tevix.events.TimerEvent;
import tevix.geom.Point;
import tevix.system.IME;
import tevix.system.IMEConversionMode;
import tevix.system.Security;
import tevix.system.SecurityDomain;
import tevix.system.SecurityPanel;
import tevix.system.System;
import tevix.ui.ContextMenu;
import tevix.ui.Keyboard;
import tevix.ui.Mouse;
import tevix.ui.MouseCursorData;
import tevix.utils.Timer;
import tevix.utils.clearTimeout;
import tevix.utils.setTimeout;

// The system, security, timer and input classes: their fixed answers on
// this device, their checks, and a few timers run over frames.
public class SystemTable extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function SystemTable() {
    trace("-- System and IME");
    row("vmVersion", function():* { return System.vmVersion; });
    row("memory figures", function():* { return (System.totalMemory > 0) + " " + (System.totalMemoryNumber >= System.totalMemory) + " " + (System.freeMemory >= 0) + " " + (System.privateMemory > 0); });
    row("processCPUUsage", function():* { return System.processCPUUsage; });
    row("exit 0", function():* { System.exit(0); return "exited"; });
    row("setClipboard null", function():* { System.setClipboard(null); return "ran"; });
    row("pauseForGCIfCollectionImminent", function():* { System.pauseForGCIfCollectionImminent(NaN); System.pauseForGCIfCollectionImminent(0); System.pauseForGCIfCollectionImminent(5); return "ran"; });
    row("gc pause resume disposeXML", function():* { System.gc(); System.pause(); System.resume(); System.disposeXML(null); return "ran"; });
    row("ime same", function():* { return System.ime == System.ime; });
    row("ime answers", function():* { IME.enabled = true; IME.conversionMode = IMEConversionMode.ALPHANUMERIC_FULL; return [System.ime is IME, IME.enabled, IME.conversionMode, IME.isSupported].join(); });
    row("ime calls", function():* { IME.setCompositionString("x"); IME.doConversion(); IME.compositionSelectionChanged(0, 1); IME.compositionAbandoned(); return "ran"; });

    trace("-- Security");
    row("sandboxType", function():* { return Security.sandboxType; });
    row("constants", function():* { return [Security.REMOTE, Security.LOCAL_WITH_FILE, Security.LOCAL_WITH_NETWORK, Security.LOCAL_TRUSTED, Security.APPLICATION].join(); });
    row("allowDomain none", function():* { Security.allowDomain(); return "ran"; });
    row("allowInsecureDomain x", function():* { Security.allowInsecureDomain("x.com"); return "ran"; });
    row("loadPolicyFile null", function():* { Security.loadPolicyFile(null); return "ran"; });
    row("pageDomain", function():* { return Security.pageDomain; });
    row("exactSettings", function():* { return Security.exactSettings; });
    row("showSettings", function():* { Security.showSettings(SecurityPanel.PRIVACY); return "ran"; });
    row("SecurityDomain same", function():* { return SecurityDomain.currentDomain == SecurityDomain.currentDomain; });
    row("SecurityDomain domainID", function():* { return SecurityDomain.currentDomain.domainID; });
    row("new SecurityDomain", function():* { return new SecurityDomain(); });

    trace("-- input classes");
    row("Keyboard locks", function():* { return Keyboard.capsLock + " " + Keyboard.numLock; });
    row("new Keyboard", function():* { return new Keyboard(); });
    row("new Mouse", function():* { return new Mouse(); });
    row("cursor data", function():* {
      var d:MouseCursorData = new MouseCursorData();
      var a:String = [d.data, d.hotSpot, d.frameRate].join(" ");
      d.frameRate = -3; var b:Number = d.frameRate;
      d.frameRate = NaN;
      d.hotSpot = new Point(2.5, 3);
      d.data = new Vector.<BitmapData>();
      return a + " | " + b + " " + d.frameRate + " " + d.hotSpot + " " + d.data.length;
    });
    row("cursor hotSpot null", function():* { new MouseCursorData().hotSpot = null; return "ran"; });
    row("cursor data", function():* { var d:MouseCursorData = new MouseCursorData(); var v:Vector.<BitmapData> = new <BitmapData>[new BitmapData(1, 1)]; d.data = v; return (d.data == v) + " " + d.data.length; });
    row("cursor data not bitmaps", function():* { new MouseCursorData().data = Object([1, 2]); return "ran"; });
    row("menus", function():* { return NativeMenu.isSupported + " " + ContextMenu.isSupported + " " + new NativeMenu().addItem(new NativeMenuItem("a")); });
    row("clipboardItems selectAll", function():* { return new ContextMenu().clipboardItems.selectAll; });

    trace("-- timers");
    row("delays", function():* { var r:Array = []; for each (var q:Number in [0, 1.5, -1, NaN, Infinity]) { try { r.push(new Timer(q).delay); } catch (e:Error) { r.push(e.errorID); } } return r.join(); });
    row("delay set -1", function():* { var t:Timer = new Timer(10); t.delay = -1; return t.delay; });
    row("stop stopped, reset", function():* { var t:Timer = new Timer(10, 2); t.stop(); t.reset(); return t.running + " " + t.currentCount; });
    var ids:Array = [setTimeout(function():void {}, 1000), setTimeout(function():void {}, 1000)];
    clearTimeout(ids[0]);
    clearTimeout(ids[0]);
    trace("timeout ids grow by one: " + (ids[1] == ids[0] + 1));

    var log:Array = [];
    var three:Timer = new Timer(10, 3);
    three.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { log.push("timer " + three.currentCount); });
    three.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { log.push("complete running " + three.running); });
    three.start();
    three.start();

    var lowered:Timer = new Timer(10, 10);
    lowered.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void {
      if (lowered.currentCount == 2) { lowered.delay = 20; log.push("delay changed, count " + lowered.currentCount + " running " + lowered.running); }
    });
    lowered.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { log.push("lowered completes"); });
    lowered.start();

    var frames:int = 0;
    var lowering:Boolean = true;
    addEventListener("enterFrame", function(e:*):void {
      // Lowered between ticks: the timer stops without completing.
      if (lowering && lowered.currentCount >= 3) {
        lowering = false;
        lowered.repeatCount = 1;
        log.push("repeatCount lowered, running " + lowered.running);
      }
      if (++frames == 10) {
        for each (var line:String in log) trace(line);
        trace("after: " + three.running + " " + three.currentCount + " " + lowered.running + " " + (lowered.currentCount >= 3));
      }
    });
  }
}
}
