// qel: --frames 20 --input @DIR@/focus-tab-redraw-input.txt
// The tab key moves the yellow highlight from box to box; the frames the
// window shows are checked against whole redraws by player.RedrawFocusFrames.
package {
import tevix.display.Sprite;
public class FocusTabRedraw extends Sprite {
  private function box(x:int):Sprite {
    var s:Sprite = new Sprite();
    s.graphics.beginFill(0x336699); s.graphics.drawRect(0, 0, 60, 40);
    s.x = x; s.y = 30; s.tabEnabled = true; s.buttonMode = true;
    addChild(s);
    return s;
  }
  public function FocusTabRedraw() {
    box(20); box(120); box(220);
    trace("boxes");
  }
}
}
