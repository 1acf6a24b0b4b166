package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Store paths longer than 255 bytes are kept short: a folder named by a key
// of the full path and numbered files that hold the full path. Run twice in
// one storage folder: the second run finds each object again (its name in
// other letter case too), then clears one, which deletes its file.
public class SharedObjectLongPath extends Sprite {
  public function SharedObjectLongPath() {
    var first:String = longName("first");
    var second:String = longName("second");
    var a:SharedObject = SharedObject.getLocal(first);
    if (a.data.v == undefined) {
      a.data.v = 1;
      var b:SharedObject = SharedObject.getLocal(second);
      b.data.v = 2;
      trace("first run: flush " + a.flush() + " " + b.flush() + ", sizes " + (a.size > 0) + " " + (b.size > 0));
      trace("the same object for the same long name: " + (SharedObject.getLocal(first) === a));
    } else {
      var upper:SharedObject = SharedObject.getLocal(first.toUpperCase());
      trace("second run: first " + a.data.v + ", in upper case " + upper.data.v + ", second " +
            SharedObject.getLocal(second).data.v);
      a.clear();
    }
  }

  // Ten folders of 30 characters and a last part naming the object.
  private static function longName(last:String):String {
    var parts:Array = [];
    for (var i:int = 0; i < 10; i++) parts.push("folder" + i + "abcdefghijklmnopqrstuvw");
    parts.push(last);
    return parts.join("/");
  }
}
}
