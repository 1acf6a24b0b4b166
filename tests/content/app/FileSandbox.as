// qel: --frames 200
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.FileListEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.utils.ByteArray;

// Files are the application's: a movie the application loads from outside
// its folder (this movie again, in the local sandbox) can make no File or
// FileStream, and the application's own File and FileStream objects handed
// to it refuse every change, path and open, each with a SecurityError named
// by the privilege. Nothing it tried is written (a stream the application
// opened and handed over stays writable); the application's own calls
// work as before.
public class FileSandbox extends Sprite {
  private static function row(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "done" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID + " " + e.message);
    }
  }

  private static function text(f:File):String {
    if (!f.exists) return "(none)";
    var s:FileStream = new FileStream();
    s.open(f, FileMode.READ);
    var t:String = s.readUTFBytes(s.bytesAvailable);
    s.close();
    return t;
  }
  private static function write(f:File, t:String, mode:String = "write"):void {
    var s:FileStream = new FileStream();
    s.open(f, mode);
    s.writeUTFBytes(t);
    s.close();
  }
  private static function names(dir:File):String {
    var out:Array = [];
    for each (var f:File in dir.getDirectoryListing()) out.push(f.name);
    out.sort();
    return out.join(",");
  }

  // In the loaded movie.
  private function probe(e:FileListEvent):void {
    var keep:File = e.files[0], sub:File = e.files[1], plain:File = e.files[2];
    var stream:FileStream = e.files[3];
    var bytes:ByteArray = new ByteArray();
    trace("handed over: " + e.files.length);
    row("exists", function ():* { return keep.exists; });
    row("get nativePath", function ():* { return keep.nativePath; });
    row("set nativePath", function ():void { keep.nativePath = "/tmp"; });
    row("canonicalize", function ():void { keep.canonicalize(); });
    row("resolvePath", function ():* { return sub.resolvePath("planted.txt"); });
    row("parent", function ():* { return keep.parent; });
    row("clone", function ():* { return keep.clone(); });
    row("url", function ():* { return keep.url; });
    row("listing", function ():* { return sub.getDirectoryListing().length; });
    row("deleteFile", function ():void { keep.deleteFile(); });
    row("deleteFile plain", function ():void { plain.deleteFile(); });
    row("deleteFileAsync", function ():void { keep.deleteFileAsync(); });
    row("createDirectory", function ():void { sub.createDirectory(); });
    row("deleteDirectory", function ():void { sub.deleteDirectory(true); });
    row("deleteDirectoryAsync", function ():void { sub.deleteDirectoryAsync(true); });
    row("moveToTrash", function ():void { keep.moveToTrash(); });
    row("moveToTrashAsync", function ():void { keep.moveToTrashAsync(); });
    row("copyTo into the store", function ():void { plain.copyTo(keep, true); });
    row("copyTo out of the store", function ():void { keep.copyTo(plain, true); });
    row("copyToAsync", function ():void { plain.copyToAsync(keep, true); });
    row("moveTo into the store", function ():void { plain.moveTo(keep, true); });
    row("moveTo out of the store", function ():void { keep.moveTo(plain, true); });
    row("moveToAsync", function ():void { keep.moveToAsync(plain, true); });
    row("open read", function ():void { stream.open(keep, FileMode.READ); });
    row("open write", function ():void { stream.open(keep, FileMode.WRITE); });
    row("open update", function ():void { stream.open(plain, FileMode.UPDATE); });
    row("openAsync append", function ():void { stream.openAsync(keep, FileMode.APPEND); });
    row("openAsync read", function ():void { stream.openAsync(plain, FileMode.READ); });
    row("writing the handed stream", function ():void { stream.writeUTFBytes("!"); });
    row("closing the handed stream", function ():void { stream.close(); });
    // Made here.
    row("new File", function ():* { return new File(); });
    row("new File path", function ():* { return new File("/tmp"); });
    row("new File url", function ():* { return new File("app-storage:/planted.txt"); });
    row("applicationStorageDirectory", function ():* { return File.applicationStorageDirectory; });
    row("applicationDirectory", function ():* { return File.applicationDirectory; });
    row("documentsDirectory", function ():* { return File.documentsDirectory; });
    row("createTempFile", function ():* { return File.createTempFile(); });
    row("createTempDirectory", function ():* { return File.createTempDirectory(); });
    row("getRootDirectories", function ():* { return File.getRootDirectories(); });
    row("systemCharset", function ():* { return File.systemCharset; });
    row("new FileStream", function ():* { return new FileStream(); });
    loaderInfo.sharedEvents.dispatchEvent(new Event("probed"));
  }

  public function FileSandbox() {
    if (Security.sandboxType != Security.APPLICATION) {
      trace("loaded movie in the " + Security.sandboxType + " sandbox");
      loaderInfo.sharedEvents.addEventListener("probe", probe);
      return;
    }
    var store:File = File.applicationStorageDirectory.resolvePath("FileSandbox");
    if (store.exists) store.deleteDirectory(true);
    var sub:File = store.resolvePath("sub");
    sub.createDirectory();
    write(sub.resolvePath("inside.txt"), "inside");
    var keep:File = store.resolvePath("keep.txt");
    write(keep, "the application's");
    var temp:File = File.createTempDirectory();
    var plain:File = temp.resolvePath("plain.txt");
    write(plain, "plain");
    // The application's stream, open for writing, handed over too.
    var handed:File = temp.resolvePath("handed.txt");
    var stream:FileStream = new FileStream();
    stream.open(handed, FileMode.WRITE);
    stream.writeUTFBytes("opened by the application");

    var copy:File = temp.resolvePath("FileSandbox.swf");
    File.applicationDirectory.resolvePath(loaderInfo.url.split("/").pop()).copyTo(copy);
    var loader:Loader = new Loader();
    var shared:EventDispatcher = loader.contentLoaderInfo.sharedEvents;
    shared.addEventListener("probed", function (e:Event):void {
      stream.close();
      trace("afterwards: keep.txt " + text(keep) + "; plain.txt " + text(plain) + "; handed.txt " + text(handed));
      trace("store: " + names(store) + "; sub: " + names(sub) + "; temp: " + names(temp));
      // The application's own calls, synchronous and not.
      write(keep, " and more", FileMode.APPEND);
      keep.copyTo(sub.resolvePath("copy.txt"));
      sub.resolvePath("copy.txt").moveTo(store.resolvePath("moved.txt"));
      trace("application: keep.txt " + text(keep) + "; store: " + names(store));
      var async:FileStream = new FileStream();
      async.addEventListener(Event.CLOSE, function (e:Event):void {
        trace("application async write: " + text(store.resolvePath("async.txt")));
        keep.addEventListener(Event.COMPLETE, function (e:Event):void {
          trace("application copyToAsync: " + text(store.resolvePath("copied.txt")));
          store.deleteDirectory(true);
          temp.deleteDirectory(true);
          trace("application deleted: " + store.exists + " " + temp.exists);
        });
        keep.copyToAsync(store.resolvePath("copied.txt"));
      });
      async.openAsync(store.resolvePath("async.txt"), FileMode.WRITE);
      async.writeUTFBytes("written later");
      async.close();
    });
    loader.contentLoaderInfo.addEventListener("complete", function (e:Event):void {
      shared.dispatchEvent(new FileListEvent("probe", false, false, [keep, sub, plain, stream]));
    });
    loader.load(new URLRequest("file://" + copy.nativePath), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
