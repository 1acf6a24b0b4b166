// movie: built
// qel: --frames 600 --end-on-trace done
package {
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLRequest;

// Legacy movies that import assets from a library beside them (movies.cpp
// writes them): each importer shows the imported square at the origin and
// a 4 x 4 marker of its own at (60, 0) placed after its import tag. Its
// size and the colour at (5, 5) tell what it got: 64 x 20 and red with the
// library's "box", the marker alone when it went on without the assets,
// nothing while it still waits for a library that never comes.
public class LegacyImports extends Sprite {
  private var cases:Array = [
    ["imports-box.swf", "import of box"],
    ["imports-two.swf", "BOX in other case, and a name not exported"],
    ["imports-dot-loaded.swf", "dot, no load asked, from the library already loaded (URL in other case)"],
    ["imports-unloaded.swf", "no load asked, library not loaded"],
    ["imports-missing-file.swf", "library file missing"],
    ["imports-refused-scheme.swf", "refused scheme"],
    ["imports-old-tag-7.swf", "ImportAssets in SWF 7"],
    ["imports-old-tag-8.swf", "ImportAssets in SWF 8"],
    ["imports-through-middle.swf", "box through a library that imports it"],
    ["imports-middle-own.swf", "that library's own square, defined after its import"],
    ["imports-export-replaced.swf", "a name exported twice, and one for an id never defined"],
    ["imports-assets2-swf7.swf", "ImportAssets2 in SWF 7"],
    ["imports-swf5.swf", "ImportAssets in SWF 5"],
    ["imports-through-middle-5.swf", "box through a SWF 5 library that imports it"],
    ["imports-own-id.swf", "box into an id the importer defined first"],
    ["imports-two-libraries.swf", "two import tags in a frame, from two libraries"],
    ["imports-self.swf", "a movie importing from its own URL"],
    ["imports-into-script-movie.swf", "script-VM movie importing from a legacy library"]
  ];
  private var frames:int;
  private var loader:Loader;
  private var label:String;
  private var events:String;

  public function LegacyImports() { next(); }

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
    loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      // The movies' folders left out of the text.
      events += " securityError " + e.errorID + " (" + e.text.replace(/[a-z]+:[^ ]*\//g, "") + ")";
    });
    frames = 0;
    addEventListener(Event.ENTER_FRAME, wait);
    loader.load(new URLRequest(c[0]));
  }

  // Enough frames for both loads and the import to be over.
  private function wait(e:Event):void {
    if (++frames < 20) return;
    removeEventListener(Event.ENTER_FRAME, wait);
    var picture:BitmapData = new BitmapData(100, 100, false, 0xFFFFFF);
    picture.draw(loader);
    trace(label + ":" + events + ", " + loader.width + " x " + loader.height + ", at (5, 5) " +
          picture.getPixel(5, 5).toString(16));
    removeChild(loader);
    loader.unload();
    next();
  }
}
}
