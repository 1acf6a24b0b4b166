// movie: built
// swf-version: 12
// qel: --frames 4
// with: KindProbe.as
package {
import tevix.display.MovieClip;
// A Sprite class bound to a shape is refused when script makes it, and
// (SWF 12 code) when the timeline's shape gets its script object (the
// sprite's own shape as it is placed, the root's when script first asks
// for it); a Shape class bound to a sprite is refused when the timeline
// places the sprite (InvalidSWFError 2136, once: the object keeps no script
// object), while a Shape made by script is a shape of its own whatever its
// class is bound to.
public class KindChecks extends MovieClip {
  public function KindChecks() { KindProbe.run(this); }
}
}
