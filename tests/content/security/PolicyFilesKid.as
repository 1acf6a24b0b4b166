package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

// Remote content of 127.0.0.1 reads files of localhost, whose master policy
// grants nobody and lets named policy files count only when served with the
// policy content type ("by-content-type"). Each folder's own policy file,
// named by loadPolicyFile, grants everyone: the one served as
// text/x-cross-domain-policy lets its folder be read (and only its folder),
// the one served as text/xml is not counted, the one served as binary data
// is not a policy file at all.
public class PolicyFilesKid extends Sprite {
  private var base:String;
  private var reads:Array;

  public function PolicyFilesKid() {
    var port:String = loaderInfo.url.split(":")[2].split("/")[0];
    base = "http://localhost:" + port + "/";
    for each (var folder:String in ["typed", "plain", "binary"])
      Security.loadPolicyFile(base + folder + "/crossdomain.xml");
    reads = ["typed/data.txt", "plain/data.txt", "binary/data.txt", "none/data.txt", "TYPED/data.txt"];
    next();
  }

  private function next():void {
    if (reads.length == 0) {
      trace("done");
      return;
    }
    var path:String = reads.shift();
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace(path + ": read " + l.data);
      next();
    });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace(path + ": securityError " + e.errorID);
      next();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(path + ": ioError " + e.errorID);
      next();
    });
    l.load(new URLRequest(base + path));
  }
}
}
