package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Long names, run twice in one storage folder.
// - A name whose file path is over 255 bytes (kept in a numbered file of the
//   long-path scheme) asked for twice before its first flush is one object:
//   the second getLocal used to hand out a second, empty object with a
//   number of its own, and the two wrote over each other at exit. The
//   second run finds the data of the first.
// - Names far too long for any file system come back at once: a name of
//   30,000 folders and one of 60,000 characters are made (one object each
//   too), and their flushes fail with Error 2130 (their paths cannot be
//   made). Looking for the stored file folder by folder used to walk the
//   whole path again per folder, so getLocal did not come back for minutes.
public class SharedObjectLongNames extends Sprite {
  public function SharedObjectLongNames() {
    var long:String = "";
    while (long.length < 300)
      long += "abcdefghij";
    var deep:String = "d";
    for (var i:int = 0; i < 30000; i++)
      deep += "/d";
    var wide:String = "w";
    while (wide.length < 60000)
      wide += "wwwwwwwwww";
    for each (var c:Array in [["300 characters", long], ["30,000 folders", deep], ["60,000 characters", wide]]) {
      try {
        var so:SharedObject = SharedObject.getLocal(c[1]);
        var before:* = so.data.runs;
        so.data.runs = before == undefined ? 1 : before + 1;
        var again:SharedObject = SharedObject.getLocal(c[1].toUpperCase());
        trace(c[0] + ": runs before " + before + ", same object again " + (again == so) + " runs " + again.data.runs);
        trace(c[0] + ": " + so.flush());
      } catch (e:Error) {
        trace(c[0] + ": " + e.errorID);
      }
    }
  }
}
}
