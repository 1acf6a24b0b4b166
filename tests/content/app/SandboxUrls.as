// qel: --frames 60
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// "app:" and "app-storage:" URLs with parent steps load what the same URL
// names as a File: ".." is clamped at the scheme's folder, however it is
// written, so a load never leaves the folder. A file of the same name just
// outside the storage folder shows which one was read.
public class SandboxUrls extends Sprite {
  private var loads:Array = [];

  private function next():void {
    if (loads.length == 0) {
      trace("done");
      return;
    }
    var url:String = loads.shift();
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function (e:Event):void {
      var text:String = String(l.data);
      trace(url + " -> " + (text.substr(0, 3) == "FWS" || text.substr(0, 3) == "CWS" ? "the movie" : text));
      next();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
      trace(url + " -> ioError " + e.errorID);
      next();
    });
    l.load(new URLRequest(url));
  }

  private static function write(f:File, text:String):void {
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeUTFBytes(text);
    s.close();
  }

  private static function fileUrl(url:String):String {
    var f:File = new File();
    try {
      f.url = url;
      return f.url;
    } catch (e:Error) {
      return e.name + " " + e.errorID;
    }
    return null;
  }

  public function SandboxUrls() {
    var store:File = File.applicationStorageDirectory;
    write(store.resolvePath("secret.txt"), "inside");
    write(store.resolvePath("sub/secret.txt"), "inside sub");
    write(new File(store.nativePath).parent.resolvePath("secret.txt"), "outside");
    var urls:Array = [
      // inside the folder
      "app-storage:/sub/../secret.txt",
      "app-storage:/sub/./secret.txt",
      "app-storage:/sub//secret.txt",
      "app-storage:/sub/x/../secret.txt",
      // leaving it: clamped at the folder
      "app-storage:/../secret.txt",
      "app-storage:/sub/../../secret.txt",
      "app-storage:/../../../../../../../../secret.txt",
      // parent steps written with escapes
      "app-storage:/%2E%2E/secret.txt",
      "app-storage:/.%2e/sub/secret.txt",
      "app-storage:/sub%2F..%2F..%2Fsecret.txt",
      // absolute forms
      "APP-STORAGE:/sub/../secret.txt",
      "app-storage:///../secret.txt",
      "app-storage://localhost/sub/../secret.txt",
      "app-storage://elsewhere/secret.txt",
      "app-storage:/sub/../secret.txt?q=1#top",
      // a broken escape is refused
      "app-storage:/sub/%ZZ/../secret.txt",
      // the application's folder
      "app:/sub/../SandboxUrls.swf",
      "app:/../SandboxUrls.swf",
      "app:/%2e%2e/%2E%2E/SandboxUrls.swf"
    ];
    // Relative URLs against the movie's own "app:" URL resolve the same way.
    var relative:Array = [
      "sub/../SandboxUrls.swf",
      "../../SandboxUrls.swf?x=1",
      "/sub/%2E%2E/SandboxUrls.swf"
    ];
    // The form a File gives the same URLs.
    for (var i:int = 0; i < urls.length; i++) trace("File: " + urls[i] + " = " + fileUrl(urls[i]));
    trace("root: " + loaderInfo.url);
    loads = urls.concat(relative);
    next();
  }
}
}
