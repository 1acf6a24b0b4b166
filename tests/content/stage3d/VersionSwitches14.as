// render-mode: direct
// swf-version: 14
// window: <depthAndStencil>false</depthAndStencil>
// qel: --frames 8
// with: VersionSwitchProbes.as
// The Stage3D switches of content of version 14.
package {
import tevix.display.Sprite;

public class VersionSwitches14 extends Sprite {
    public function VersionSwitches14() { VersionSwitchProbes.run(this); }
}
}
