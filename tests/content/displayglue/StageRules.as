// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.display.StageAlign;
import tevix.display.StageDisplayState;
import tevix.display.StageQuality;
import tevix.display.StageScaleMode;
import tevix.geom.Rectangle;

// The stage's settings as script sets and reads them, its refusals, and
// the members a stage does not have.
public class StageRules extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function StageRules() {
    var st:Stage = stage;
    trace("-- alignment");
    for each (var a:String in ["tl", "TL", "rb", "Bx", "TLBR", "lr", "bRt", "", "z"]) {
      (function(v:String):void { row("align [" + v + "]", function():* { st.align = v; return "[" + st.align + "]"; }); })(a);
    }
    row("align null", function():* { st.align = null; return st.align; });
    st.align = "";

    trace("-- quality");
    for each (var q:String in ["best", "8x8linear", "16x16", "AUTOHIGH", "autoLow", "fancy", "16x16linear", "high ", "AutoMedium"]) {
      (function(v:String):void { row("quality " + v, function():* { st.quality = v; return st.quality; }); })(q);
    }
    row("quality null", function():* { st.quality = null; return st.quality; });
    st.quality = StageQuality.HIGH;

    trace("-- frame rate");
    for each (var r:Number in [0, -5, 0.5, 999.5, 1000, 5000, NaN]) {
      (function(v:Number):void { row("frameRate " + v, function():* { st.frameRate = v; return st.frameRate; }); })(r);
    }
    st.frameRate = 24;

    trace("-- scale mode and display state");
    for each (var m:String in [StageScaleMode.NO_SCALE, StageScaleMode.EXACT_FIT, "showall", null]) {
      (function(v:String):void { row("scaleMode " + v, function():* { st.scaleMode = v; return st.scaleMode; }); })(m);
    }
    st.scaleMode = StageScaleMode.NO_SCALE;
    row("displayState", function():* { return st.displayState; });
    row("displayState Normal", function():* { st.displayState = "Normal"; return st.displayState; });
    row("displayState null", function():* { st.displayState = null; return st.displayState; });
    row("displayState normal", function():* { st.displayState = StageDisplayState.NORMAL; return st.displayState; });

    trace("-- colour, size and the rest");
    row("color 0x336699", function():* { st.color = 0x336699; return st.color.toString(16); });
    row("stageWidth 0 keeps", function():* { var w:int = st.stageWidth; st.stageWidth = 0; st.stageHeight = -1; return (st.stageWidth == w) + " " + st.stageHeight; });
    row("mouseLock set", function():* { st.mouseLock = true; return st.mouseLock; });
    row("mouseLock", function():* { return st.mouseLock; });
    row("colorCorrection", function():* { st.colorCorrection = "on"; return st.colorCorrection + " " + st.colorCorrectionSupport; });
    row("fullScreenSourceRect", function():* { var a:* = st.fullScreenSourceRect; st.fullScreenSourceRect = new Rectangle(0, 0, -5, 5); return a + " " + st.fullScreenSourceRect; });
    row("softKeyboardRect", function():* { return st.softKeyboardRect; });
    row("nativeWindow", function():* { return st.nativeWindow; });
    row("constructor", function():* { return st.constructor; });
    row("stage3Ds", function():* { return st.stage3Ds.length + " " + (st.stage3Ds == st.stage3Ds); });
    row("stageVideos", function():* { return st.stageVideos.length; });
    row("assignFocus left", function():* { st.assignFocus(null, "left"); return "ran"; });
    row("assignFocus none", function():* { st.assignFocus(null, "none"); return st.focus; });
    row("setOrientation sideways", function():* { st.setOrientation("sideways"); return "ran"; });
    row("setAspectRatio tall", function():* { st.setAspectRatio("tall"); return "ran"; });
    row("supportsOrientationChange", function():* { return Stage.supportsOrientationChange; });
    row("removeChildAt 5", function():* { return st.removeChildAt(5); });
    row("swapChildrenAt 0 5", function():* { st.swapChildrenAt(0, 5); return "ran"; });
    for each (var p:String in ["x", "name", "alpha", "visible", "filters", "blendMode", "scrollRect", "tabIndex", "mouseEnabled", "width", "cacheAsBitmap", "opaqueBackground"]) {
      (function(k:String):void { row("set " + k, function():* { var v:* = st[k]; st[k] = v; return "kept"; }); })(p);
    }
    row("textSnapshot", function():* { return st.textSnapshot; });
    row("new Stage", function():* { return new Stage(); });
  }
}
}
