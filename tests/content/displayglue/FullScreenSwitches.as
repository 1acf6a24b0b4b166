// qel: --frames 8
// system-config: FullScreenDisable=1 FullScreenInteractiveDisable=1
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.display.StageDisplayState;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.system.Security;

// The administrator's full-screen switches ("FullScreenDisable",
// "FullScreenInteractiveDisable" in qzs.cfg) keep content outside the
// application sandbox out of full screen, and its stage reports neither
// kind as allowed; application content is never kept out. The movie loads
// itself again from a file URL, where it is local content.
public class FullScreenSwitches extends Sprite {
  public function FullScreenSwitches() {
    var local:Boolean = Security.sandboxType != Security.APPLICATION;
    if (local) {
      addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
        trace("local (" + Security.sandboxType + "): allows " + stage.allowsFullScreen + " interactive " +
              stage.allowsFullScreenInteractive);
        trace("done");
      });
      return;
    }
    trace("application: allows " + stage.allowsFullScreen + " interactive " + stage.allowsFullScreenInteractive);
    stage.displayState = StageDisplayState.FULL_SCREEN;
    trace("application: entered " + stage.displayState);
    stage.displayState = StageDisplayState.NORMAL;
    var self:File = File.applicationDirectory.resolvePath(loaderInfo.url.split("/").pop());
    var loader:Loader = new Loader();
    addChild(loader);
    // A domain of its own, so that its document class is its own.
    loader.load(new URLRequest("file://" + self.nativePath), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
