package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.player_internal;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.net.probeStreamLoad;
import tevix.utils.ByteArray;

// Loaded from 127.0.0.1 by StreamOwner: remote content that reads a file of
// another domain (localhost, same server, no policy file), first plainly,
// then with the stream marked as media, then through a native of the
// player's own package. The plain load is refused as any load the sandbox
// does not permit; the player's mark and native are names content does not
// have.
public class StreamKid extends Sprite {
  private var m_target:String;

  public function StreamKid() {
    var port:String = loaderInfo.url.split(":")[2].split("/")[0];
    m_target = "http://localhost:" + port + "/secret.txt";
    plain();
  }

  private function read(label:String, s:URLStream, next:Function):void {
    s.addEventListener(Event.COMPLETE, function(e:Event):void {
      var b:ByteArray = new ByteArray();
      s.readBytes(b);
      trace(label + ": read " + b.toString().replace("\n", ""));
      next();
    });
    s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace(label + ": securityError " + e.errorID);
      next();
    });
    s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace(label + ": ioError " + e.errorID);
      next();
    });
    try {
      s.load(new URLRequest(m_target));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
      next();
    }
  }

  private function plain():void {
    read("kid: plain", new URLStream(), media);
  }

  private function media():void {
    var s:URLStream = new URLStream();
    try {
      s.player_internal::m_media = true;
      trace("kid: m_media set " + s.player_internal::m_media);
    } catch (e:Error) {
      trace("kid: m_media: " + e.name + " " + e.errorID);
    }
    read("kid: media", s, internalNative);
  }

  private function internalNative():void {
    try {
      trace("kid: internal native " + probeStreamLoad(m_target));
    } catch (e:Error) {
      trace("kid: internal native: " + e.name + " " + e.errorID);
    }
    trace("done");
  }
}
}

package tevix.net {
// Content that declares the player's package and calls one of its
// package-internal natives.
public function probeStreamLoad(url:String):String {
  var id:int = streamLoad(url, "GET", "", null, null, false, false, true, true, true, true, 0, "", true);
  return id > 0 ? "started a load" : "refused";
}
}
