package {
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.events.GestureEvent;
import tevix.events.MouseEvent;
import tevix.events.TouchEvent;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;
import tevix.utils.ByteArray;
import tevix.utils.Endian;

// The input events' stage points, touch samples and tool buttons, and the
// multitouch facts of this device.
public class InputEventTable extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function InputEventTable() {
    row("touch stageX by default", function():* { return new TouchEvent(TouchEvent.TOUCH_BEGIN).stageX; });
    row("mouse stageX of NaN localX", function():* { return new MouseEvent(MouseEvent.CLICK, true, false, NaN, 5).stageX; });
    row("gesture stageX off any target", function():* { return new GestureEvent(GestureEvent.GESTURE_TWO_FINGER_TAP, true, false, null, 3, 4).stageX; });
    row("gesture stageX on a shape", function():* {
      var s:Shape = new Shape();
      var g:GestureEvent = new GestureEvent(GestureEvent.GESTURE_TWO_FINGER_TAP, true, false, null, 3, 4);
      s.addEventListener(GestureEvent.GESTURE_TWO_FINGER_TAP, function(e:GestureEvent):void { trace("  heard on a shape, stageX " + e.stageX); });
      s.dispatchEvent(g);
      return "sent";
    });
    row("samples of a plain event", function():* {
      var b:ByteArray = new ByteArray();
      b.writeInt(7);
      var n:uint = new TouchEvent(TouchEvent.TOUCH_MOVE).getSamples(b);
      return n + " " + b.length;
    });
    row("samples null buffer", function():* { return new TouchEvent(TouchEvent.TOUCH_MOVE).getSamples(null); });
    row("samples handed over", function():* {
      var src:ByteArray = new ByteArray();
      for each (var v:Number in [1.5, 2.5, 0.25, 10, 20, 1]) src.writeFloat(v);
      src.position = 0;
      var t:TouchEvent = new TouchEvent(TouchEvent.TOUCH_MOVE, true, false, 1, true, 0, 0, 1, 1, 1, null,
                                        false, false, false, false, false, 0, null, src);
      var out:ByteArray = new ByteArray();
      out.writeByte(9);
      var n:uint = t.getSamples(out, true);
      out.position = 1;
      var back:Array = [];
      while (out.bytesAvailable >= 4) back.push(out.readFloat());
      var little:ByteArray = new ByteArray();
      little.endian = Endian.LITTLE_ENDIAN;
      t.getSamples(little);
      little.position = 0;
      return n + " " + out.length + " [" + back.join(",") + "] little " + little.readFloat();
    });
    row("samples cut short", function():* {
      var src:ByteArray = new ByteArray();
      src.writeFloat(1);
      src.writeFloat(2);
      src.position = 2;
      return new TouchEvent(TouchEvent.TOUCH_MOVE, true, false, 1, true, 0, 0, 1, 1, 1, null,
                            false, false, false, false, false, 0, null, src).getSamples(new ByteArray());
    });
    row("tool buttons", function():* { var t:TouchEvent = new TouchEvent(TouchEvent.TOUCH_BEGIN); return [t.isToolButtonDown(0), t.isToolButtonDown(7), t.isToolButtonDown(8), t.isToolButtonDown(-1)].join(); });
    row("input mode", function():* {
      var a:String = Multitouch.inputMode;
      Multitouch.inputMode = MultitouchInputMode.GESTURE;
      var b:String = Multitouch.inputMode;
      try { Multitouch.inputMode = "GESTURE"; } catch (e:Error) { b += " " + Object(e).constructor + " " + e.errorID; }
      Multitouch.inputMode = MultitouchInputMode.NONE;
      return a + " " + b;
    });
    row("supported gestures", function():* { var g:Vector.<String> = Multitouch.supportedGestures; return g.length + " " + (g.indexOf("gesturePressAndTap") >= 0); });
  }
}
}
