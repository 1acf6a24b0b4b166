package {
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.*;
import tevix.net.URLRequest;
import tevix.ui.Multitouch;
import tevix.ui.MultitouchInputMode;

// Input that meets objects going away: a press whose target's parent a
// listener removes, a press on a loaded movie that a listener unloads,
// touch lines for points that never began and key codes outside the key
// tables. Each event heard is traced; enter ends the run.
public class input_BadInput extends Sprite {
    private var loader:Loader;

    public function input_BadInput() {
        name = "doc";
        Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;
        loader = new Loader();
        var victim:Sprite = box(this, "victim", 50, 50);
        var inner:Sprite = box(victim, "inner", 10, 10);
        inner.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            trace("down " + nameOf(e.target) + ", its parent removed");
            removeChild(victim);
        });
        loader.name = "loader";
        loader.x = 200;
        loader.y = 50;
        addChild(loader);
        loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { trace("child loaded"); });
        loader.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {
            trace("down " + nameOf(e.target) + ", unloaded");
            loader.unloadAndStop();
        });
        loader.load(new URLRequest("input_BadInputChild.swf"));
        for each (var t:String in [MouseEvent.MOUSE_UP, MouseEvent.CLICK, MouseEvent.MOUSE_OVER]) {
            stage.addEventListener(t, function(e:MouseEvent):void { trace(e.type + " at " + nameOf(e.target)); });
        }
        for each (var k:String in [TouchEvent.TOUCH_BEGIN, TouchEvent.TOUCH_MOVE, TouchEvent.TOUCH_END]) {
            stage.addEventListener(k, function(e:TouchEvent):void { trace(e.type + " " + e.touchPointID); });
        }
        stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
            trace("keyDown " + e.keyCode + " char " + e.charCode);
            if (e.keyCode == 13) trace("done");
        });
    }

    private static function box(parent:Sprite, n:String, x:Number, y:Number):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        s.graphics.beginFill(0x808080);
        s.graphics.drawRect(0, 0, 100, 50);
        s.graphics.endFill();
        s.x = x;
        s.y = y;
        parent.addChild(s);
        return s;
    }

    private static function nameOf(o:Object):String {
        return o == null ? "null" : o is Stage ? "stage" : DisplayObject(o).name;
    }
}
}
