// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;

// The synchronous changes of File inside the storage folder, with the
// error of every refusal: missing items, folders as files, copies onto
// existing targets or into themselves, non-empty folders, the
// application's own folder.
public class FileOps extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID + (e is SecurityError ? " " + e.message : ""));
    }
  }
  private function put(f:File, text:String):void {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeUTFBytes(text);
    s.close();
  }
  private function get(f:File):String {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.READ);
    var t:String = s.readUTFBytes(s.bytesAvailable);
    s.close();
    return t;
  }
  private function names(dir:File):String {
    var out:Array = [];
    for each (var f:File in dir.getDirectoryListing()) out.push(f.name + (f.isDirectory ? "/" : ""));
    out.sort();
    return out.join(",");
  }

  public function FileOps() {
    var store:File = File.applicationStorageDirectory;
    var a:File = store.resolvePath("a");
    var deep:File = store.resolvePath("x/y/z");
    tryIt("create deep", function ():* { deep.createDirectory(); return deep.isDirectory; });
    tryIt("create existing", function ():* { deep.createDirectory(); return deep.isDirectory; });
    var one:File = a.resolvePath("one.txt");
    put(one, "first");
    trace("write makes folders: " + a.isDirectory + " " + one.exists + " " + one.size + " " + get(one));
    put(a.resolvePath("two.txt"), "second");
    a.resolvePath("sub").createDirectory();
    trace("listing: " + names(a));
    tryIt("listing of a file", function ():* { return one.getDirectoryListing(); });
    tryIt("listing of a missing path", function ():* { return store.resolvePath("nope").getDirectoryListing(); });
    tryIt("create over a file", function ():void { one.resolvePath("inner").createDirectory(); });

    var copy:File = store.resolvePath("b/one-copy.txt");
    tryIt("copy", function ():* { one.copyTo(copy); return get(copy); });
    tryIt("copy onto existing", function ():void { one.copyTo(copy); });
    put(one, "changed");
    tryIt("copy with overwrite", function ():* { one.copyTo(copy, true); return get(copy); });
    tryIt("copy folder", function ():* { a.copyTo(store.resolvePath("c")); return names(store.resolvePath("c")); });
    tryIt("copy into itself", function ():void { a.copyTo(a.resolvePath("sub/inside")); });
    tryIt("copy onto itself", function ():void { a.copyTo(a); });
    tryIt("copy onto its container", function ():void { a.resolvePath("sub").copyTo(a, true); });
    tryIt("copy missing", function ():void { store.resolvePath("missing").copyTo(store.resolvePath("m2")); });
    tryIt("copy to null", function ():void { one.copyTo(null); });
    tryIt("copy to no path", function ():void { one.copyTo(new File()); });
    tryIt("move", function ():* {
      copy.moveTo(store.resolvePath("b/moved.txt"));
      return copy.exists + " " + get(store.resolvePath("b/moved.txt"));
    });
    tryIt("move folder over folder", function ():* {
      store.resolvePath("c").moveTo(store.resolvePath("b"), true);
      return names(store.resolvePath("b")) + " " + store.resolvePath("c").exists;
    });

    tryIt("delete missing file", function ():void { store.resolvePath("nope.txt").deleteFile(); });
    tryIt("delete folder as file", function ():void { a.deleteFile(); });
    tryIt("delete non-empty folder", function ():void { a.deleteDirectory(); });
    tryIt("delete file as folder", function ():void { one.deleteDirectory(); });
    tryIt("delete empty folder", function ():* { a.resolvePath("sub").deleteDirectory(); return a.resolvePath("sub").exists; });
    tryIt("delete with contents", function ():* { a.deleteDirectory(true); return a.exists; });
    tryIt("trash", function ():* { store.resolvePath("b").moveToTrash(); return store.resolvePath("b").exists; });
    tryIt("trash missing", function ():void { store.resolvePath("b").moveToTrash(); });

    tryIt("read missing", function ():void { new FileStream().open(store.resolvePath("none"), FileMode.READ); });
    tryIt("read a folder", function ():void { new FileStream().open(store, FileMode.READ); });
    tryIt("bad mode", function ():void { new FileStream().open(one, "overwrite"); });
    tryIt("null file", function ():void { new FileStream().open(null, FileMode.READ); });
    tryIt("file without path", function ():void { new FileStream().open(new File(), FileMode.READ); });
    tryIt("write in app folder", function ():void { new FileStream().open(File.applicationDirectory.resolvePath("w.txt"), FileMode.WRITE); });
    tryIt("delete in app folder", function ():void { File.applicationDirectory.resolvePath("w.txt").deleteFile(); });
    tryIt("temp file", function ():* {
      var t:File = File.createTempFile();
      var r:String = t.exists + " " + (t.name.indexOf("TevixTmp.") == 0) + " " + t.size;
      t.deleteFile();
      return r;
    });
    tryIt("temp folder", function ():* {
      var t:File = File.createTempDirectory();
      var r:String = t.isDirectory + " " + names(t);
      t.deleteDirectory();
      return r;
    });
    tryIt("hidden", function ():* { put(store.resolvePath(".h"), "x"); return store.resolvePath(".h").isHidden + " " + one.isHidden; });
    tryIt("canonical", function ():* {
      var odd:File = new File(store.nativePath.replace("/Local Store", "/LOCAL store") + "/./.H");
      odd.canonicalize();
      var missing:File = new File(store.nativePath + "/nothing/x");
      missing.canonicalize();
      return (odd.nativePath == store.resolvePath(".h").nativePath) + " " + (missing.nativePath == store.nativePath + "/nothing/x");
    });
    tryIt("space", function ():* { return store.spaceAvailable > 0; });
    tryIt("open with default application", function ():void { put(store.resolvePath("kept.txt"), "k"); store.resolvePath("kept.txt").openWithDefaultApplication(); });
    tryIt("open missing with default application", function ():void { store.resolvePath("nope").openWithDefaultApplication(); });
    tryIt("open app file with default application", function ():void { File.applicationDirectory.resolvePath("FileOps.swf").openWithDefaultApplication(); });
  }
}
}
