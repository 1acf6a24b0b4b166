// movie: built
// swf-version: 11
// qel: --frames 2
package {
import tevix.display.MovieClip;
// A SWF 11 root of three frames without scene data: from its version's
// level on, a label the timeline does not have is refused with
// ArgumentError 2109 and the clip stays where it was.
public class UnknownLabelRefused extends MovieClip {
  public function UnknownLabelRefused() {
    stop();
    var steps:Array = [
      ["gotoAndStop 3", function():void { gotoAndStop(3); }],
      ["gotoAndStop nowhere", function():void { gotoAndStop("nowhere"); }],
      ["gotoAndStop 2", function():void { gotoAndStop(2); }],
      ["gotoAndPlay nowhere", function():void { gotoAndPlay("nowhere"); }],
      ["stop", function():void { stop(); }]
    ];
    for each (var s:Array in steps) {
      var out:String;
      try {
        s[1]();
        out = String(currentFrame);
      } catch (e:Error) {
        out = e.name + " " + e.errorID + " at " + currentFrame + " (" + e.message + ")";
      }
      trace(s[0] + ": " + out + " playing " + isPlaying);
    }
  }
}
}
