package {
import tevix.display.Sprite;

// The child movie input_BadInput loads: one box to press.
public class input_BadInputChild extends Sprite {
    public function input_BadInputChild() {
        name = "child";
        graphics.beginFill(0x336699);
        graphics.drawRect(0, 0, 100, 50);
        graphics.endFill();
    }
}
}
