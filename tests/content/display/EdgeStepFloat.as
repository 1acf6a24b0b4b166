// with: EdgeStepProbe.as
package {
import tevix.display.Sprite;
// Version 13 content: edges step in float (see EdgeStepProbe).
public class EdgeStepFloat extends Sprite {
  public function EdgeStepFloat() { EdgeStepProbe.run(); }
}
}
