// Members of the display classes beyond the basics: the nine-slice grid,
// blend shaders, tab children, the accessibility implementation, the
// container's argument checks and removeChildren's order, frame scripts'
// arguments, scenes of a clip without scene data, and the stage's refusals,
// vectors and focus helpers.
package {
import tevix.display.DisplayObject;
import tevix.display.MovieClip;
import tevix.display.Scene;
import tevix.display.FrameLabel;
import tevix.display.Shape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.Event;
import tevix.geom.Rectangle;

public class DisplayMembers extends Sprite {
    public function DisplayMembers() {
        addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
            grid();
            tabs();
            container();
            clips();
            stageMembers();
            trace("done");
        });
    }

    private function tryIt(what:String, f:Function):void {
        try {
            f();
            trace(what + " ok");
        } catch (e:Error) {
            trace(what + " " + e.errorID);
        }
    }

    private function named(n:String):Sprite {
        var s:Sprite = new Sprite();
        s.name = n;
        return s;
    }

    private function grid():void {
        var s:Shape = new Shape();
        s.graphics.beginFill(0xff0000);
        s.graphics.drawRect(0, 0, 100, 100);
        trace("grid " + s.scale9Grid);
        s.scale9Grid = new Rectangle(0.5, 10.26, 50, 30.5);
        var g:Rectangle = s.scale9Grid;
        trace("grid " + g.x + " " + g.y + " " + g.width + " " + g.height);
        s.scale9Grid = null;
        trace("grid cleared " + s.scale9Grid);
        tryIt("blendShader null", function():void { s.blendShader = null; });
        tryIt("name null", function():void { s.name = null; });
        tryIt("hitTestObject null", function():void { s.hitTestObject(null); });
        trace("blendMode " + s.blendMode);
    }

    private function tabs():void {
        var box:Sprite = new Sprite();
        box.addEventListener("tabChildrenChange", function(e:Event):void {
            trace("tabChildrenChange bubbles " + e.bubbles + " now " + box.tabChildren);
        });
        trace("tabChildren " + box.tabChildren);
        box.tabChildren = true;
        box.tabChildren = false;
        box.tabChildren = false;
        trace("tabEnabled " + box.tabEnabled);
        box.buttonMode = true;
        trace("tabEnabled with buttonMode " + box.tabEnabled);
        box.tabEnabled = false;
        trace("tabEnabled set false " + box.tabEnabled);
        var impl:Object = {};
        trace("accessibilityImplementation " + box.accessibilityImplementation);
        box.accessibilityImplementation = impl;
        trace("kept " + (box.accessibilityImplementation === impl));
        var area:Sprite = new Sprite();
        box.hitArea = area;
        trace("hitArea kept " + (box.hitArea === area));
    }

    private function names(c:Sprite):String {
        var out:Array = [];
        for (var i:int = 0; i < c.numChildren; i++) out.push(c.getChildAt(i).name);
        return out.join(",");
    }

    private function container():void {
        var box:Sprite = new Sprite();
        var order:Array = [];
        for each (var n:String in ["a", "b", "c", "d"]) {
            var kid:Sprite = named(n);
            kid.addEventListener(Event.REMOVED, function(e:Event):void { order.push(e.target.name); });
            box.addChild(kid);
        }
        tryIt("getChildByName null", function():void { box.getChildByName(null); });
        tryIt("contains null", function():void { box.contains(null); });
        tryIt("setChildIndex stranger past the end", function():void { box.setChildIndex(new Sprite(), 9); });
        tryIt("setChildIndex stranger", function():void { box.setChildIndex(new Sprite(), 0); });
        tryIt("removeChildren 2 1", function():void { box.removeChildren(2, 1); });
        tryIt("removeChildren 0 5", function():void { box.removeChildren(0, 5); });
        tryIt("removeChildren -1", function():void { box.removeChildren(-1); });
        tryIt("removeChildren 9", function():void { box.removeChildren(9); });
        trace("still " + names(box));
        box.removeChildren(1, 2);
        trace("removed " + order.join(",") + " left " + names(box));
        order.length = 0;
        box.removeChildren();
        trace("removed " + order.join(",") + " left " + box.numChildren);
        tryIt("removeChildren empty", function():void { box.removeChildren(); });
    }

    private function clips():void {
        var mc:MovieClip = new MovieClip();
        tryIt("addFrameScript one", function():void { mc.addFrameScript(0); });
        tryIt("addFrameScript three", function():void { mc.addFrameScript(0, null, 1); });
        tryIt("addFrameScript none", function():void { mc.addFrameScript(); });
        tryIt("addFrameScript pair", function():void { mc.addFrameScript(0, null); });
        var scenes:Array = mc.scenes;
        var sc:Scene = scenes[0];
        trace("scenes " + scenes.length + " name '" + sc.name + "' frames " + sc.numFrames + " labels " + sc.labels.length);
        trace("currentScene '" + mc.currentScene.name + "' " + mc.currentScene.numFrames);
        trace("currentFrameLabel " + mc.currentFrameLabel + " currentLabel " + mc.currentLabel);
        mc.play();
        trace("isPlaying one frame " + mc.isPlaying);
        tryIt("gotoAndStop unknown scene", function():void { mc.gotoAndStop(1, "nowhere"); });
        trace("enabled " + mc.enabled + " trackAsMenu " + mc.trackAsMenu);
        mc.enabled = false;
        mc.trackAsMenu = true;
        trace("enabled " + mc.enabled + " trackAsMenu " + mc.trackAsMenu);
        var label:FrameLabel = new FrameLabel("x", 3);
        trace("label " + label.name + " " + label.frame);
    }

    private function stageMembers():void {
        var st:Stage = stage;
        tryIt("stage scale9Grid", function():void { st.scale9Grid = new Rectangle(0, 0, 1, 1); });
        tryIt("stage accessibilityImplementation", function():void { st.accessibilityImplementation = {}; });
        tryIt("stage tabChildren", function():void { st.tabChildren = st.tabChildren; });
        trace("stage grid " + st.scale9Grid);
        trace("stageVideos " + st.stageVideos.length + " same " + (st.stageVideos === st.stageVideos));
        trace("stage3Ds " + st.stage3Ds.length + " same " + (st.stage3Ds === st.stage3Ds) +
              " context " + st.stage3Ds[0].context3D + " visible " + st.stage3Ds[0].visible);
        tryIt("assignFocus sideways", function():void { st.assignFocus(null, "sideways"); });
        tryIt("assignFocus top", function():void { st.assignFocus(null, "top"); });
        trace("isFocusInaccessible " + st.isFocusInaccessible());
    }
}
}
