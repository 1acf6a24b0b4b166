// qel: --frames 6
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// URL loading of the sandbox's schemes: "app-storage:" names the files of
// File.applicationStorageDirectory (the URL a File gives loads its file) and
// "app:" those of the application's folder.
public class StorageUrls extends Sprite {
  private var loads:Array = [];

  // One load at a time, in the order given.
  private function next():void {
    if (loads.length == 0) {
      trace("done");
      return;
    }
    var label:String = loads.shift(), url:String = loads.shift();
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function (e:Event):void {
      var text:String = String(l.data);
      trace(label + ": " + (label == "app" ? "loaded " + text.substr(1, 2) : text));
      next();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
      trace(label + ": ioError " + e.errorID);
      next();
    });
    l.load(new URLRequest(url));
  }

  private function load(label:String, url:String):void { loads.push(label, url); }

  public function StorageUrls() {
    var f:File = File.applicationStorageDirectory.resolvePath("notes/day one.txt");
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeUTFBytes("kept in the storage folder");
    s.close();
    trace("url: " + f.url);
    load("the File's url", f.url);
    load("capital scheme", "APP-STORAGE:/notes/day%20one.txt");
    load("missing", "app-storage:/notes/none.txt");
    load("a folder", "app-storage:/notes");
    load("app", "app:/StorageUrls.swf?x=1");
    next();
  }
}
}
