package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Loads that name a library's SHA-256 digest are served from the signed
// library cache when it holds that library (run_library_cache.py seeds the
// cache): from any URL, with "httpStatus" 0 and "complete". A request
// without a digest, one whose digest the cache lacks, and one whose cached
// file no longer has its digest go to the network (nothing listens there).
public class LibraryCache extends Sprite {
  private static const SIGNED:String = "d7fca23d669c526f48db1f8bb02c367d3acfe335ca8f7d1a6742a3b676ae63a8";
  // The cache holds a file under this digest's name with other bytes.
  private static const ALTERED:String = "ED9E01014325C9E5343F59B18695E7D82B0AB5C10D655483106E2046CDB12CA3";
  private static const ABSENT:String = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
  private var cases:Array = [
    ["signed", "http://127.0.0.1:9/lib/one.swz", SIGNED],
    ["no digest", "http://127.0.0.1:9/lib/one.swz", null],
    ["absent", "http://127.0.0.1:9/lib/one.swz", ABSENT],
    ["altered", "http://127.0.0.1:9/lib/two.swz", ALTERED],
    ["signed from another site", "http://127.0.0.2:9/other.swz", SIGNED]
  ];

  public function LibraryCache() { next(); }

  private function next():void {
    if (cases.length == 0) { trace("done"); return; }
    var c:Array = cases.shift();
    var request:URLRequest = new URLRequest(c[1]);
    request.digest = c[2];
    var loader:URLLoader = new URLLoader();
    var seen:Array = [];
    loader.addEventListener(HTTPStatusEvent.HTTP_STATUS, function(e:HTTPStatusEvent):void { seen.push("status " + e.status); });
    loader.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace(c[0] + ": " + seen.join(", ") + ", complete: " + escape(loader.data));
      next();
    });
    loader.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(c[0] + ": " + seen.join(", ") + ", ioError " + e.errorID);
      next();
    });
    loader.load(request);
  }
}
}
