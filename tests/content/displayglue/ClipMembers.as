// swf-version: 10
package {
import tevix.display.MovieClip;
import tevix.display.SimpleButton;
import tevix.display.Sprite;
import tevix.media.SoundTransform;

// Members of clips and buttons made by script: what a one-frame clip
// without scene data answers, and a button's states and sound.
public class ClipMembers extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  public function ClipMembers() {
    var mc:MovieClip = new MovieClip();
    trace("-- clip");
    row("frames", function():* { return [mc.currentFrame, mc.totalFrames, mc.framesLoaded].join(); });
    row("isPlaying after play", function():* { mc.play(); return mc.isPlaying; });
    row("labels", function():* { return [mc.currentLabel, mc.currentFrameLabel, mc.currentLabels.length].join(); });
    row("scenes", function():* { var s:Array = mc.scenes; return s.length + " [" + s[0].name + "] " + s[0].numFrames + " " + (mc.currentScene.name == ""); });
    row("currentScene anew", function():* { return mc.currentScene == mc.currentScene; });
    for each (var target:* in ["3", " 1 ", "3a", 2.5, "zz"]) {
      (function(t:*):void { row("gotoAndStop " + t, function():* { mc.gotoAndStop(t); return mc.currentFrame; }); })(target);
    }
    row("gotoAndPlay unknown scene", function():* { mc.gotoAndPlay(1, "nope"); return mc.currentFrame; });
    row("nextScene in the last", function():* { mc.nextScene(); return mc.currentFrame; });
    row("prevScene in the first", function():* { mc.prevScene(); return mc.currentFrame; });
    row("addFrameScript one argument", function():* { mc.addFrameScript(0); return "added"; });
    row("enabled", function():* { var a:Boolean = mc.enabled; mc.enabled = false; return a + " " + mc.enabled; });
    row("trackAsMenu", function():* { var a:Boolean = mc.trackAsMenu; mc.trackAsMenu = true; return a + " " + mc.trackAsMenu; });

    trace("-- button");
    var b:SimpleButton = new SimpleButton();
    row("states of a new button", function():* { return [b.upState, b.overState, b.downState, b.hitTestState].join(); });
    row("flags", function():* { return [b.enabled, b.useHandCursor, b.trackAsMenu, b.tabEnabled].join(); });
    row("upState set", function():* { var s:Sprite = new Sprite(); b.upState = s; return (b.upState == s) + " " + (s.parent == null); });
    row("soundTransform 0.505", function():* { b.soundTransform = new SoundTransform(0.505); return b.soundTransform.volume; });
    row("another button's soundTransform", function():* { return new SimpleButton().soundTransform.volume; });
    b.soundTransform = new SoundTransform(1);
    var self:Sprite = this;
    row("shown state on the stage", function():* {
      var up:Sprite = new Sprite();
      var shown:SimpleButton = new SimpleButton(up);
      self.addChild(shown);
      var r:String = up.parent + " " + (up.stage != null) + " " + (shown.parent == self);
      self.removeChild(shown);
      return r;
    });

    trace("-- frame script of a clip made by script");
    var made:MovieClip = new MovieClip();
    addChild(made);
    made.addFrameScript(0, function():void { trace("runs in this frame's pass, frame " + made.currentFrame); });
    trace("end of constructor");
  }
}
}
