package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.NetStatusEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;
import tevix.utils.setTimeout;

// Loaded over HTTP by LocalFileOwner, an application movie: remote code,
// whatever its loader's rights. It reads the local folder's path from its
// own server and asks for a file there, then plays a clip there by file:
// URL; both are refused.
public class LocalFileKid extends Sprite {
  private var m_folder:String;
  private var m_stream:NetStream;

  public function LocalFileKid() {
    trace("kid: url " + loaderInfo.url.replace(/:\d+\//, ":PORT/"));
    trace("kid: sandbox " + Security.sandboxType);
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      m_folder = String(l.data);
      readLocal();
    });
    l.load(new URLRequest("media-folder.txt"));
  }

  private function readLocal():void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("kid: read " + String(l.data).replace("\n", ""));
      playLocal();
    });
    l.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace("kid: read: securityError " + e.errorID);
      playLocal();
    });
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("kid: read: ioError " + e.errorID);
      playLocal();
    });
    try {
      l.load(new URLRequest("file://" + m_folder + "/secret.txt"));
    } catch (e:Error) {
      trace("kid: read: " + e.name + " " + e.errorID);
      playLocal();
    }
  }

  private function playLocal():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    m_stream = new NetStream(nc);
    m_stream.client = {onMetaData: function(o:Object):void {}};
    m_stream.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("kid: play " + e.info.code);
    });
    try {
      m_stream.play("file://" + m_folder + "/clip.flv");
    } catch (e:Error) {
      trace("kid: play: " + e.name + " " + e.errorID);
    }
    // Long enough for a play that was let through to report itself.
    setTimeout(function():void {
      m_stream.close();
      trace("done");
    }, 1000);
  }
}
}
