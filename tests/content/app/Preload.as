// system-config: PreloadRobotSwf=@MOVIES@/PreloadLib.swf PreloadRobotSwf=file:///nonexistent/NoSuchPreload.swf?x=1 PreloadRobotSwf=http://127.0.0.1:9/Remote.swf
package {
import tevix.display.Sprite;
import tevix.system.ApplicationDomain;

// The system file's preload list, used in reverse order of its lines: a
// remote path refused, a missing file told, the local movie's classes in
// the root content's domain before the root's own (its display root is
// not kept, so its document class is never made).
public class Preload extends Sprite {
  public function Preload() {
    var d:ApplicationDomain = ApplicationDomain.currentDomain;
    trace("root has PreloadLib: " + d.hasDefinition("PreloadLib"));
    if (d.hasDefinition("PreloadLib")) trace("loaded by " + Object(d.getDefinition("PreloadLib")).loadedBy);
    trace("children: " + (stage ? stage.numChildren : -1));
  }
}
}
