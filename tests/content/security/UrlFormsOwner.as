package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// An application movie reads a file of its folder through network-share
// names (a share out on the network is not a file of this machine, nor is
// a file URL of another host), then loads UrlFormsKid over HTTP by a "jar:"
// URL with scheme and host in capitals: the kid's URL keeps them as written.
public class UrlFormsOwner extends Sprite {
  private var port:String;
  private var folder:String;
  private var shares:Array;

  public function UrlFormsOwner() {
    read("http-port.txt", function(text:String):void {
      port = text;
      read("media-folder.txt", function(text:String):void {
        folder = text.split("/").join("\\");
        shares = [["public address", "\\\\192.0.2.7" + folder + "\\secret.txt"],
                  ["dotted name", "\\\\files.example.com" + folder + "\\secret.txt"],
                  ["host of this site", "\\\\fileserver" + folder + "\\secret.txt"],
                  ["file URL of a host", "file://fileserver" + text + "/secret.txt"],
                  ["own folder", "secret.txt"]];
        nextShare();
      });
    });
  }

  private function read(url:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.load(new URLRequest(url));
  }

  private function nextShare():void {
    if (shares.length == 0) {
      loadKid();
      return;
    }
    var c:Array = shares.shift();
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("owner: " + c[0] + ": read " + String(l.data).length + " characters");
      nextShare();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + c[0] + ": ioError " + e.errorID);
      nextShare();
    });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace("owner: " + c[0] + ": securityError " + e.errorID);
      nextShare();
    });
    l.load(new URLRequest(c[1]));
  }

  private function loadKid():void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("jar:HTTP://LocalHost:" + port + "/UrlFormsKid.swf"));
  }
}
}
