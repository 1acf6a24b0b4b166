package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// Importers served over HTTP (run_served_movie.py serves them beside their
// library, LegacyImports' movies.cpp writes them), so remote content: one
// of the library's own origin gets its assets; one whose library lies on
// another domain (localhost) that no policy file grants goes on without
// them; a library on a blocked port is never asked for; a library missing
// on the server keeps its importer waiting. What each importer shows: as
// in LegacyImports (64 x 20 with the box, the 4 x 4 marker alone without).
public class ServedImports extends Sprite {
  private var port:String;
  private var cases:Array = [
    ["imports-box.swf", "library of the same origin"],
    ["imports-other-domain.swf", "library of another domain, no policy"],
    ["imports-blocked-port.swf", "library on port 21"],
    ["imports-missing-file.swf", "library missing on the server"]
  ];
  private var frames:int;
  private var loader:Loader;
  private var label:String;
  private var events:String;

  public function ServedImports() {
    text("http-port.txt", function(p:String):void {
      port = p;
      text("media-folder.txt", function(folder:String):void {
        otherDomainImporter(folder);
        next();
      });
    });
  }

  private static function text(url:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.load(new URLRequest(url));
  }

  // The importer of the library on localhost names the server's port,
  // known only now: its template's "PPPPP" becomes the port (5 digits).
  private function otherDomainImporter(folder:String):void {
    var padded:String = port;
    while (padded.length < 5) padded = "0" + padded;
    var f:File = new File(folder + "/imports-other-domain-template.swf");
    var s:FileStream = new FileStream();
    s.open(f, FileMode.READ);
    var bytes:ByteArray = new ByteArray();
    s.readBytes(bytes);
    s.close();
    for (var i:int = 0; i + 5 <= bytes.length; i++) {
      if (bytes[i] == 0x50 && bytes[i + 1] == 0x50 && bytes[i + 2] == 0x50 && bytes[i + 3] == 0x50 && bytes[i + 4] == 0x50) {
        for (var k:int = 0; k < 5; k++) bytes[i + k] = padded.charCodeAt(k);
        break;
      }
    }
    s = new FileStream();
    s.open(new File(folder + "/imports-other-domain.swf"), FileMode.WRITE);
    s.writeBytes(bytes);
    s.close();
  }

  private function next():void {
    if (cases.length == 0) {
      trace("done");
      return;
    }
    var c:Array = cases.shift();
    label = c[1];
    events = "";
    loader = new Loader();
    addChild(loader);
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { events += " complete"; });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      events += " ioError " + e.errorID;
    });
    frames = 0;
    addEventListener(Event.ENTER_FRAME, wait);
    loader.load(new URLRequest("http://127.0.0.1:" + port + "/" + c[0]));
  }

  // Loads over the network take their time: the frames run on the real clock.
  private function wait(e:Event):void {
    if (++frames < 60) return;
    removeEventListener(Event.ENTER_FRAME, wait);
    trace(label + ":" + events + ", " + loader.width + " x " + loader.height);
    removeChild(loader);
    loader.unload();
    next();
  }
}
}
