package {
import tevix.display.BitmapData;

// Which bitmap sizes a content version may make; BitmapSizes9, 10 and 13
// report them.
public class BitmapSizes {
  public static function report():void {
    var sizes:Array = [[2880, 2880], [2881, 1], [8191, 2048], [8191, 2049], [8192, 1], [9000, 1], [1, 9000]];
    var out:Array = [];
    for each (var s:Array in sizes) {
      var text:String = s[0] + "x" + s[1] + " ";
      try {
        var b:BitmapData = new BitmapData(s[0], s[1], false, 0);
        text += "made";
        b.dispose();
      } catch (e:Error) {
        text += e.errorID;
      }
      out.push(text);
    }
    trace(out.join(", "));
  }
}
}
