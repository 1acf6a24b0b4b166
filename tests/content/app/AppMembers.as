// qel: --frames 2
package {
import tevix.display.NativeMenu;
import tevix.display.Sprite;
import tevix.desktop.DockIcon;
import tevix.desktop.NativeApplication;
import tevix.desktop.SystemIdleMode;
import tevix.desktop.SystemTrayIcon;
import tevix.events.KeyboardEvent;

// The native application's members that this device answers without a
// platform behind them (menus, icons, start at login, default
// applications, edit commands), the system idle mode with its refusals
// (the host's event log shows the idle timer), and the tray and dock icons
// that never get a platform icon.
public class AppMembers extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function AppMembers() {
    var app:NativeApplication = NativeApplication.nativeApplication;
    tryIt("idle mode", function ():* { return app.systemIdleMode; });
    tryIt("idle KeepAwake", function ():* { app.systemIdleMode = "KeepAwake"; return "set"; });
    tryIt("idle after refusal", function ():* { return app.systemIdleMode; });
    tryIt("idle null", function ():* { app.systemIdleMode = null; return "set"; });
    tryIt("idle keepAwake", function ():* { app.systemIdleMode = SystemIdleMode.KEEP_AWAKE; return app.systemIdleMode; });
    tryIt("idle normal", function ():* { app.systemIdleMode = SystemIdleMode.NORMAL; return app.systemIdleMode; });
    tryIt("menu", function ():* { app.menu = new NativeMenu(); return app.menu; });
    tryIt("icon", function ():* { return app.icon; });
    tryIt("start at login", function ():* { app.startAtLogin = true; return app.startAtLogin; });
    tryIt("idle time", function ():* { return app.timeSinceLastUserInput; });
    tryIt("default application", function ():* {
      app.setAsDefaultApplication("txt");
      var r:String = app.isSetAsDefaultApplication("txt") + " " + app.getDefaultApplication("txt");
      app.removeAsDefaultApplication("txt");
      return r;
    });
    tryIt("edit commands", function ():* { return [app.copy(), app.cut(), app.paste(), app.clear(), app.selectAll()].join(" "); });
    tryIt("activate", function ():* { app.activate(); app.activate(stage.nativeWindow); return stage.nativeWindow.active; });
    tryIt("key equivalent", function ():* { return app.performKeyEquivalent(new KeyboardEvent(KeyboardEvent.KEY_DOWN, true, true)); });

    var tray:SystemTrayIcon = new SystemTrayIcon();
    tryIt("tray tooltip", function ():* { tray.tooltip = "tip"; return tray.tooltip + " max " + SystemTrayIcon.MAX_TIP_LENGTH; });
    tryIt("tray menu", function ():* { tray.menu = new NativeMenu(); return tray.menu; });
    tryIt("tray bitmaps", function ():* { tray.bitmaps = null; tray.bitmaps = [1]; return tray.bitmaps.length + " " + tray.width + "x" + tray.height; });
    var dock:DockIcon = new DockIcon();
    tryIt("dock bitmaps", function ():* { dock.bitmaps = null; return dock.bitmaps.length + " " + dock.width + "x" + dock.height; });
    tryIt("dock bounce", function ():* { dock.bounce(null); dock.bounce("critical"); return "ok"; });
    tryIt("dock menu", function ():* { dock.menu = new NativeMenu(); return dock.menu; });
  }
}
}
