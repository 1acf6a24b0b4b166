package {
import tevix.display.MovieClip;
import tevix.geom.Point;
import tevix.ui.Keyboard;
import tevix.ui.KeyboardType;
import tevix.ui.Mouse;
import tevix.ui.MouseCursor;
import tevix.ui.MouseCursorData;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;

// The keyboard, mouse and Multitouch classes as content sees them: their
// constants, the state they keep and the errors of bad arguments.
public class input_UiClasses extends MovieClip {
    public function input_UiClasses() {
        trace("codes", Keyboard.NUMBER_0, Keyboard.A, Keyboard.Z, Keyboard.F1, Keyboard.F15, Keyboard.NUMPAD_0,
              Keyboard.NUMPAD_DIVIDE, Keyboard.BACKSPACE, Keyboard.COMMAND, Keyboard.NUMPAD, Keyboard.DELETE,
              Keyboard.SEMICOLON, Keyboard.QUOTE, Keyboard.RED, Keyboard.SEARCH);
        trace("names", Keyboard.KEYNAME_UPARROW, Keyboard.KEYNAME_RIGHTARROW, Keyboard.KEYNAME_F35,
              Keyboard.KEYNAME_PAGEDOWN, Keyboard.KEYNAME_SYSTEM, Keyboard.KEYNAME_MODESWITCH);
        trace("chars", Keyboard.STRING_UPARROW.charCodeAt(0).toString(16), Keyboard.STRING_F1.charCodeAt(0).toString(16),
              Keyboard.STRING_MODESWITCH.charCodeAt(0).toString(16), Keyboard.STRING_MODESWITCH.length);
        trace("keys", Keyboard.capsLock, Keyboard.numLock, Keyboard.isAccessible(), Keyboard.hasVirtualKeyboard,
              Keyboard.physicalKeyboardType == KeyboardType.ALPHANUMERIC);
        for each (var make:Function in [function():* { return new Keyboard(); },
                                        function():* { return new Mouse(); },
                                        function():* { return new Multitouch(); }]) {
            try {
                make();
                trace("made");
            } catch (e:ArgumentError) {
                trace(e.errorID, e.message);
            }
        }

        trace("cursor", Mouse.supportsCursor, Mouse.supportsNativeCursor, Mouse.cursor);
        Mouse.cursor = MouseCursor.IBEAM;
        trace("cursor", Mouse.cursor);
        Mouse.cursor = "nothing";
        trace("cursor", Mouse.cursor);
        Mouse.registerCursor("mine", new MouseCursorData());
        Mouse.cursor = "mine";
        trace("cursor", Mouse.cursor);
        Mouse.unregisterCursor("mine");
        Mouse.cursor = MouseCursor.HAND;
        Mouse.cursor = "mine";
        trace("cursor", Mouse.cursor);
        Mouse.hide();
        Mouse.show();

        var data:MouseCursorData = new MouseCursorData();
        trace("data", data.frameRate, data.hotSpot.x, data.hotSpot.y, data.data);
        data.frameRate = -5;
        trace("data", data.frameRate);
        data.frameRate = NaN;
        trace("data", data.frameRate);
        data.frameRate = 12.5;
        var spot:Point = new Point(3, 4);
        data.hotSpot = spot;
        spot.x = 9;
        trace("data", data.frameRate, data.hotSpot.x, data.hotSpot.y, data.hotSpot != data.hotSpot);
        try {
            data.hotSpot = null;
        } catch (e:TypeError) {
            trace(e.errorID, e.message);
        }

        trace("touch", Multitouch.inputMode, Multitouch.supportsTouchEvents, Multitouch.supportsGestureEvents,
              Multitouch.maxTouchPoints, Multitouch.mapTouchToMouse);
        var gestures:Vector.<String> = Multitouch.supportedGestures;
        trace("gestures", gestures.join(","), gestures.indexOf("gesturePressAndTap"),
              gestures != Multitouch.supportedGestures);
        for each (var mode:String in [MultitouchInputMode.GESTURE, MultitouchInputMode.TOUCH_POINT, "GESTURE", null,
                                      MultitouchInputMode.NONE]) {
            try {
                Multitouch.inputMode = mode;
                trace("mode", mode, Multitouch.inputMode);
            } catch (e:Error) {
                trace("mode", mode, e.errorID, e.message, Multitouch.inputMode);
            }
        }
        Multitouch.mapTouchToMouse = false;
        trace("map", Multitouch.mapTouchToMouse);
    }
}
}
