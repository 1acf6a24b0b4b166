// qel: --frames 60 --input @DIR@/touch-near.txt
// swf-version: 17
package {
import tevix.display.DisplayObjectContainer;
import tevix.display.Shape;
import tevix.display.SimpleButton;
import tevix.display.Sprite;
import tevix.display.StageAlign;
import tevix.display.StageScaleMode;
import tevix.events.MouseEvent;
import tevix.events.TouchEvent;
import tevix.text.TextField;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;
// Where a finger lands beside a small object: the touch and the mouse events
// made from it go to the same object. Nothing under the finger: the nearest
// shape's end point within 40 pixels picks the object. A large object under
// the finger gives way to a small one it holds (more than 20 times smaller,
// an end point under 20 device units away); from SWF 17 on only to one drawn
// in front of it. A button is found by its hit-test state's shape; a text
// field never by nearness. The device factor is 4: 20 device units are 5
// pixels.
public class TouchNearTarget extends Sprite {
  private static function box(nm:String, x:Number, y:Number, w:Number, h:Number, p:DisplayObjectContainer):Sprite {
    var s:Sprite = new Sprite();
    s.name = nm;
    s.graphics.beginFill(0x808080);
    s.graphics.drawRect(0, 0, w, h);
    s.x = x;
    s.y = y;
    p.addChild(s);
    return s;
  }
  public function TouchNearTarget() {
    setUp(this);
  }
  public static function setUp(root:Sprite):void {
    var stage:* = root.stage, p:Sprite = root;
    stage.scaleMode = StageScaleMode.NO_SCALE;
    stage.align = StageAlign.TOP_LEFT;
    Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
    var panel:Sprite = box("panel", 0, 400, 600, 300, p);
    box("button", 100, 100, 20, 20, panel);    // 100..120 x 500..520 on the stage
    box("wide", 200, 100, 150, 150, panel);    // 10 times smaller than the panel: never
    box("lone", 700, 100, 20, 20, p);
    box("behind", 700, 450, 20, 20, p);     // drawn before the cover
    box("cover", 650, 350, 300, 300, p);
    var pad:SimpleButton = new SimpleButton();
    pad.name = "pad";
    var hit:Shape = new Shape();
    hit.graphics.beginFill(0);
    hit.graphics.drawRect(0, 0, 40, 40);
    pad.hitTestState = hit;
    pad.x = 300;
    pad.y = 100;
    p.addChild(pad);
    var field:TextField = new TextField();
    field.name = "field";
    field.text = "near";
    field.x = 400;
    field.y = 100;
    field.width = 60;
    field.height = 20;
    p.addChild(field);
    stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
      trace("mouseDown", e.stageX, e.stageY, e.target.name);
    }, true);
    stage.addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {
      trace("touchBegin", e.stageX, e.stageY, e.target.name);
    }, true);
  }
}
}
