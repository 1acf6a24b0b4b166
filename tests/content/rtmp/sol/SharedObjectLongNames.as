package {
import tevix.display.Sprite;
import tevix.net.SharedObject;

// Long names, run twice in one storage folder.
// - A name whose file path is over 255 bytes (kept in a numbered file of the
//   long-path scheme) asked for twice before its first flush is one object:
//   the second getLocal used to hand out a second, empty object with a
//   number of its own, and the two wrote over each other at exit. The
//   second run finds the data of the first.
//   Between the runs the file is moved to where earlier versions kept it
//   (the key's folder inside the folders of the split name): the second run
//   finds it there and moves it into the object's folder.
// - Names far too long for a plain path come back at once and are stored
//   under the long-path scheme too, whose key's folder lies in the object's
//   folder: a name of 30,000 folders, one of 60,000 characters and one of
//   30,000 two-byte characters (its escaped path is 90,000 long). Looking
//   for the stored file folder by folder used to walk the whole path again
//   per folder, so getLocal did not come back for minutes; and with the
//   key's folder inside the name's folders, the flushes failed (2130).
// - A name too long for the file's 16-bit name length (65,536 bytes) is
//   refused with the creation error 2134.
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
    var two:String = "";
    while (two.length < 30000)
      two += "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    var huge:String = wide;
    while (huge.length < 65536)
      huge += "w";
    for each (var c:Array in [["300 characters", long], ["30,000 folders", deep], ["60,000 characters", wide],
                              ["30,000 two-byte characters", two], ["65,536 characters", huge.substr(0, 65536)]]) {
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
