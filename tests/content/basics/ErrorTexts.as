package {
import tevix.display.MovieClip;
import tevix.display.Sprite;

// The message texts of errors the player and the VM throw: "Error #" and
// the id alone in a release player; with a debugger the id's text follows,
// its placeholders filled with the details (the player's own table before
// the VM's for ids both know).
public class ErrorTexts {
  public static function report(root:Sprite):void {
    var cases:Array = [
      ["removeChild of a stranger", function():void { root.removeChild(new Sprite()); }],
      ["addChild of null", function():void { root.addChild(null); }],
      ["an unknown scene", function():void { new MovieClip().gotoAndPlay(1, "intro"); }],
      ["a null reference", function():void { var o:Object = null; o.x = 1; }],
      ["a bad index", function():void { root.getChildAt(5); }]
    ];
    for each (var c:Array in cases) {
      try {
        c[1]();
        trace(c[0] + ": no error");
      } catch (e:Error) {
        trace(c[0] + ": " + e.errorID + " " + e.message);
      }
    }
  }
}
}
