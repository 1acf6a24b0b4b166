package {
import tevix.display.Screen;
import tevix.display.Stage;
import tevix.system.Capabilities;

// What content sees of the screen: its size and density, the main screen's
// bounds, the full-screen size and the server string's R= and DP= fields.
public class DisplayResolution {
  public static function report(stage:Stage):void {
    trace("capabilities: " + Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY +
          " at " + Capabilities.screenDPI + " dpi");
    var s:Screen = Screen.mainScreen;
    trace("main screen: " + s.bounds.width + "x" + s.bounds.height);
    trace("full screen: " + stage.fullScreenWidth + " x " + stage.fullScreenHeight);
    var server:String = Capabilities.serverString;
    var r:Array = server.match(/&R=([0-9x]+)&/);
    var dp:Array = server.match(/&DP=([0-9]+)/);
    trace("server string: R=" + (r ? r[1] : "none") + " DP=" + (dp ? dp[1] : "none"));
  }
}
}
