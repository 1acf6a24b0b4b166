// swf-version: 12
// with: EdgeStepProbe.as
package {
import tevix.display.Sprite;
// Version 12 content: edges step in 16.16 fixed point (see EdgeStepProbe).
public class EdgeStepFixed extends Sprite {
  public function EdgeStepFixed() { EdgeStepProbe.run(); }
}
}
