// movie: built
// swf-version: 10
// qel: --frames 2
package {
import tevix.display.MovieClip;
// A SWF 10 root of three frames without scene data: its code runs at its
// version's level, where a label the timeline does not have seeks to the
// first frame (no error); a known frame number still seeks as asked.
public class UnknownLabelSeek extends MovieClip {
  public function UnknownLabelSeek() {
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
        out = e.name + " " + e.errorID + " at " + currentFrame;
      }
      trace(s[0] + ": " + out + " playing " + isPlaying);
    }
  }
}
}
