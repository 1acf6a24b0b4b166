// swf-version: 10
// qel: --frames 2
package {
import tevix.display.*;
import tevix.system.*;
import tevix.utils.ByteArray;

// What content of SWF version 10 is answered differently.
public class OlderContentRules extends MovieClip {
  public function OlderContentRules() {
    var clip:MovieClip = this;
    // The root's code runs at its version's level: at SWF 10 an unknown
    // label seeks to the first frame, no error.
    run("unknown label", function():* { clip.gotoAndStop("nowhere"); return clip.currentFrame; });
    run("unknown label, play", function():* { clip.gotoAndPlay("nowhere"); return clip.currentFrame; });
    var one:ByteArray = new ByteArray();
    one.writeByte(1);
    run("number parameters ignored", function():* {
      var c:LoaderContext = new LoaderContext();
      c.parameters = {a: 1};
      new Loader().loadBytes(one, c);
      return "ok";
    });
    run("loader parent not checked", function():* {
      var c:LoaderContext = new LoaderContext();
      c.requestedContentParent = new Loader();
      new Loader().loadBytes(one, c);
      return "ok";
    });
  }

  private function run(name:String, f:Function):void {
    try {
      trace(name + ": " + f());
    } catch (err:Error) {
      trace(name + ": " + Object(err).constructor + " " + err.errorID);
    }
  }
}
}
