package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.system.Security;

// An application movie plays a local clip by file: URL, then loads
// LocalFileKid over HTTP from the server whose port the runner wrote beside
// it: the kid is remote content, which may neither read a local file nor
// play one.
public class LocalFileOwner extends Sprite {
  private var m_port:String;
  private var m_folder:String;
  private var m_stream:NetStream;

  public function LocalFileOwner() {
    trace("owner: sandbox " + Security.sandboxType);
    text("http-port.txt", function(port:String):void {
      m_port = port;
      text("media-folder.txt", function(folder:String):void {
        m_folder = folder;
        playLocal();
      });
    });
  }

  private static function text(url:String, then:Function):void {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { then(String(l.data)); });
    l.load(new URLRequest(url));
  }

  private function playLocal():void {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    m_stream = new NetStream(nc);
    m_stream.client = {onMetaData: function(o:Object):void {}};
    m_stream.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (m_stream == null) return;
      trace("owner: play " + e.info.code);
      m_stream.close();
      m_stream = null;
      loadKid();
    });
    m_stream.play("file://" + m_folder + "/clip.flv");
  }

  private function loadKid():void {
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("owner: " + e.text);
      trace("done");
    });
    loader.load(new URLRequest("http://127.0.0.1:" + m_port + "/LocalFileKid.swf"));
    addChild(loader);
  }
}
}
