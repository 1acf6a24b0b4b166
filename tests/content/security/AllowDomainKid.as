package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLRequest;
import tevix.system.Security;

// Remote content of 127.0.0.1 that lets its guest from localhost script it
// step by step: a grant of another host lets nothing in, nor does
// "LocalHost:port" (a text with ':' is a URL already and names no host);
// the bare host, in any letter case, does.
public class AllowDomainKid extends Sprite {
  public var secret:String = "host secret";
  public function AllowDomainKid() {
    var port:String = loaderInfo.url.split(":")[2].split("/")[0];
    var loader:Loader = new Loader();
    addChild(loader);
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
      var guest:Object = loader.content;
      guest.retry("no grant");
      Security.allowDomain("127.0.0.2");
      guest.retry("other host granted");
      Security.allowDomain("LocalHost:" + port);
      guest.retry("host with port");
      Security.allowDomain("LocalHost");
      guest.retry("host granted");
      trace("done");
    });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("host: " + e.text); trace("done"); });
    loader.load(new URLRequest("http://localhost:" + port + "/AllowDomainGuest.swf"));
  }
}
}
