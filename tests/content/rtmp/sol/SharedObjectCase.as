package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// A stored object's name is the same name in any ASCII letter case, in a
// later run too: run twice in one storage folder, the second run asks for
// the objects of the first with their names in other case (a short name in
// a folder, a name long enough for the long-path scheme), finds their data,
// and writes back to the same files; a new object in the first run's folder,
// named in other case, goes into that folder. Letters outside ASCII keep
// their case ("É" is not "é").
public class SharedObjectCase extends Sprite {
  public function SharedObjectCase() {
    var marker:SharedObject = SharedObject.getLocal("marker");
    var first:Boolean = marker.data.run == undefined;
    marker.data.run = 1;
    var slot:SharedObject = SharedObject.getLocal(first ? "Saves/Slot" : "saves/SLOT");
    if (first) {
      slot.data.level = 3;
      var long:SharedObject = SharedObject.getLocal(longName("Deep"));
      long.data.v = 7;
      var accent:SharedObject = SharedObject.getLocal("Saves/café");
      accent.data.v = 1;
      trace("first run: " + slot.flush() + " " + long.flush() + " " + accent.flush());
      return;
    }
    trace("second run: level " + slot.data.level);
    slot.data.level = 4;
    var again:SharedObject = SharedObject.getLocal(longName("deep").toLowerCase());
    trace("long name in lower case: v " + again.data.v);
    again.data.v = 8;
    trace("accent in upper case: v " + SharedObject.getLocal("saves/CAFÉ").data.v + ", in other ASCII case: v " +
          SharedObject.getLocal("SAVES/CAFé").data.v);
    var fresh:SharedObject = SharedObject.getLocal("SAVES/New");
    fresh.data.made = true;
    trace("flush " + slot.flush() + " " + again.flush() + " " + fresh.flush());
  }

  // Ten folders of 30 characters and a last part naming the object.
  private static function longName(last:String):String {
    var parts:Array = [];
    for (var i:int = 0; i < 10; i++) parts.push("Folder" + i + "ABCDEFGHIJKLMnopqrstuvw");
    parts.push(last);
    return parts.join("/");
  }
}
}
