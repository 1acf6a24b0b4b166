// qel: --frames 30 --input @DIR@/WindowActivation.txt
// window: <visible>true</visible><title>Screens</title>
package {
import tevix.desktop.NativeApplication;
import tevix.display.NativeWindow;
import tevix.display.NativeWindowInitOptions;
import tevix.display.Screen;
import tevix.display.Sprite;
import tevix.display.StageDisplayState;
import tevix.events.Event;
import tevix.geom.Point;
import tevix.geom.Rectangle;

// The device's one screen (the default tablet profile: 1024 x 768 points at
// scale 2, the status bar shown) through Screen, the first window as large
// as the screen's application frame whatever script sets, its activation
// following the application's and activate(); a window script makes closes
// on the next turn with "closing" and "close" and ends nothing.
public class WindowScreens extends Sprite {
  private var frame:int = 0;
  private var log:Array = [];

  private static function rect(r:Rectangle):String { return r.x + "," + r.y + " " + r.width + "x" + r.height; }
  private static function screen(s:Screen):String {
    return s == null ? "null" : "bounds " + rect(s.bounds) + " visible " + rect(s.visibleBounds) + " depth " + s.colorDepth;
  }
  private static function attempt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function WindowScreens() {
    var w:NativeWindow = stage.nativeWindow;
    var app:NativeApplication = NativeApplication.nativeApplication;
    trace("main: " + screen(Screen.mainScreen));
    var all:Array = Screen.screens;
    trace("screens: " + all.length + " " + screen(all[0]));
    // Rectangles in the screens' coordinates, rounded to whole pixels (a
    // bundle of standard resolution: the screen in points, one pixel each).
    var cases:Array = [
      ["inside", new Rectangle(10, 10, 20, 20)],
      ["whole", new Rectangle(0, 0, 1024, 768)],
      ["corner", new Rectangle(1023.6, 767.6, 10, 10)],
      ["right of it", new Rectangle(1024, 0, 100, 100)],
      ["above it", new Rectangle(0, -200, 100, 200)],
      ["rounds onto it", new Rectangle(1023.4, 0, 10, 10)],
      ["empty", new Rectangle(5, 5, 0, 0)],
      ["negative size", new Rectangle(100, 100, -50, -50)],
      ["not a number", new Rectangle(NaN, 0, 10, 10)],
      ["huge", new Rectangle(-1e300, -1e300, Infinity, Infinity)]];
    for each (var c:Array in cases)
      attempt("for " + c[0], function ():* { return Screen.getScreensForRectangle(c[1]).length; });
    attempt("for null", function ():* { return Screen.getScreensForRectangle(null); });
    attempt("construct", function ():* { return new Screen(); });
    trace("same screen object: " + (Screen.mainScreen === Screen.mainScreen));

    // The first window is the application frame; moving or sizing it does
    // nothing.
    trace("window: " + rect(w.bounds) + " x " + w.x + " width " + w.width);
    w.bounds = new Rectangle(5, 5, 100, 100);
    w.x = 40;
    w.width = 10;
    w.height = 10;
    trace("window after setting: " + rect(w.bounds));
    attempt("window null bounds", function ():* { w.bounds = null; return "set"; });
    w.maxSize = new Point(1000, 1000);
    w.minSize = new Point(50, 50);
    trace("window sizes: min " + w.minSize + " max " + w.maxSize + " system min " + NativeWindow.systemMinSize +
          " max " + NativeWindow.systemMaxSize);
    attempt("window null max size", function ():* { w.maxSize = null; return "set"; });
    trace("opened " + app.openedWindows.length + " active window " + app.activeWindow);

    for each (var type:String in [Event.ACTIVATE, Event.DEACTIVATE, Event.CLOSING, Event.CLOSE])
      w.addEventListener(type, function (e:Event):void {
        trace("window " + e.type + " frame " + frame + " cancelable " + e.cancelable + " active " + w.active);
      });
    stage.addEventListener(Event.ACTIVATE, function (e:Event):void { trace("stage activate frame " + frame); });
    stage.addEventListener(Event.DEACTIVATE, function (e:Event):void { trace("stage deactivate frame " + frame); });
    w.activate();
    trace("activate while active: no event");

    // A window script makes: its bounds are its own, it is never shown.
    var other:NativeWindow = new NativeWindow(new NativeWindowInitOptions());
    other.bounds = new Rectangle(1, 2, 3, 4);
    other.x = 7;
    other.maxSize = new Point(100, 200);
    trace("script window: " + rect(other.bounds) + " visible " + other.visible + " active " + other.active +
          " max " + other.maxSize);
    for each (type in [Event.ACTIVATE, Event.CLOSING, Event.CLOSE])
      other.addEventListener(type, function (e:Event):void {
        trace("script window " + e.type + " frame " + frame + " cancelable " + e.cancelable + " closed " + other.closed);
      });
    other.activate();
    // Null options are no error once the first window exists.
    var bare:NativeWindow = new NativeWindow(null);
    trace("null options window: stage " + bare.stage + " visible " + bare.visible + " type " + bare.type +
          " chrome " + bare.systemChrome + " closed " + bare.closed);

    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      frame++;
      if (frame == 2) {
        other.close();
        other.close();
        trace("script window close asked: closed " + other.closed);
      }
      if (frame == 3) trace("script window after: closed " + other.closed + " visible " + other.visible);
      // Between the application's deactivation and its activation script
      // makes the window active itself.
      if (frame == 11) {
        trace("activate while inactive");
        w.activate();
      }
      if (frame == 20) {
        // Full screen hides the status bar: the frame is the whole screen.
        stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;
      }
      if (frame == 22) {
        trace("full screen main: " + screen(Screen.mainScreen));
        trace("full screen window: " + rect(w.bounds));
      }
      if (frame == 25) {
        w.close();
        w.activate();
        trace("activate while closing: active " + w.active);
      }
    });
  }
}
}
