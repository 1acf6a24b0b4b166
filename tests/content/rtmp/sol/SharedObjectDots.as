package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Names that differ only by lone "." folders ("dots/./b" and "dots/b") are
// different objects, and each keeps its own data: run twice in one storage
// folder, every object of the first run finds its own data in the second,
// short names and one long enough for the long-path scheme alike. Between
// the runs the runner stores files where earlier versions filed "old/./y"
// and "new/./z" (the places the file system folds them into, which are
// also the files of "old/y" and "new/z"); in the second run each goes to
// the file of the name it holds, whichever of the two names is asked for
// first, and the other name does not take its data.
public class SharedObjectDots extends Sprite {
  public function SharedObjectDots() {
    var marker:SharedObject = SharedObject.getLocal("folded");
    var first:Boolean = marker.data.run == undefined;
    marker.data.run = 1;
    marker.flush();
    var names:Array = ["dots/./b", "dots/b", "dots/././b", "dots/./", "dots/", "dots/.", longName("/./"),
                       longName("/")];
    var shown:Array = [];
    for (var i:int = 0; i < names.length; i++) {
      var name:String = names[i];
      var so:SharedObject = SharedObject.getLocal(name);
      var label:String = i < 6 ? name : i == 6 ? "long with /./" : "long";
      if (first) {
        so.data.who = name;
        shown.push(label + " " + so.flush());
      } else {
        shown.push(label + (so.data.who == name ? " has its own data" : " has " + so.data.who));
      }
    }
    trace((first ? "first" : "second") + " run: " + shown.join(", "));
    // A leading "/" or "./" is no part of the name.
    trace("/dots/./b is dots/./b: " + (SharedObject.getLocal("/dots/./b") == SharedObject.getLocal("dots/./b")) +
          ", ./dots/b is dots/b: " + (SharedObject.getLocal("./dots/b") == SharedObject.getLocal("dots/b")));
    if (first) return;
    // Asked for first, the object whose name the file holds takes it; asked
    // for after the other name, it still does.
    var old:SharedObject = SharedObject.getLocal("old/./y");
    var plain:SharedObject = SharedObject.getLocal("old/y");
    trace("old/./y has " + old.data.kept + ", old/y has " + plain.data.kept);
    old.data.run = 2;
    var other:SharedObject = SharedObject.getLocal("new/z");
    trace("new/z has " + other.data.kept);
    other.data.kept = "new/z's own";
    trace("flush " + old.flush() + " " + other.flush());
    trace("new/./z has " + SharedObject.getLocal("new/./z").data.kept);
  }

  // Nine folders of 30 characters and a last part, joined by `join`.
  private static function longName(join:String):String {
    var parts:Array = [];
    for (var i:int = 0; i < 9; i++) parts.push("Folder" + i + "ABCDEFGHIJKLMnopqrstuvw");
    return parts.join("/") + join + "last";
  }
}
}
