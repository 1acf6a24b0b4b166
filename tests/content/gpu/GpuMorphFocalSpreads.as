// movie: built
// qel: --frames 3
package {
import tevix.display.MorphShape;
import tevix.display.MovieClip;

// Morph shapes with focal gradients of each spread code (pad, reflect,
// repeat and the code 11), one in linear RGB and one whose focal point
// starts past the radius, at ratios 0, 0.3 and 1, a different one a frame;
// the GPU frame tests compare them drawn in cpu and gpu mode. The last
// frame traces how many morphs the stage shows.
public class GpuMorphFocalSpreads extends MovieClip {
  public function GpuMorphFocalSpreads() {
    addFrameScript(2, report);
  }

  private function report():void {
    var morphs:int = 0;
    for (var i:int = 0; i < numChildren; i++)
      if (getChildAt(i) is MorphShape)
        morphs++;
    trace(morphs + " morphs");
    stop();
  }
}
}
