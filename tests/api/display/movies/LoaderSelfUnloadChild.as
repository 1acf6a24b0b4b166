// A loaded movie whose constructor unloads the Loader that loads it, before
// the Loader ever held it (LoaderSelfUnload loads it).
package {
import tevix.display.Sprite;

public class LoaderSelfUnloadChild extends Sprite {
    public function LoaderSelfUnloadChild() {
        loaderInfo.loader.unloadAndStop();
        trace("child: unloaded itself, parent " + parent);
    }
}
}
