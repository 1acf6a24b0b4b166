package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// The movie runs from the application's folder (app:/). Over a null
// connection it plays a clip by a local absolute path, the same clip as a
// file: URL and by a relative name, "/clip.flv", paths with "..", and
// missing absolute paths, and one that no file can have (a lone surrogate).
// Application content reads a name made of "/" and a path inside the
// application's folder: "/clip.flv" plays, the clip's local path names no
// file there and is not found (a file: URL reaches it); one with ".." is
// refused as a URL with ".." is; a missing one is not found, and the
// stream plays the next name.
public class AbsolutePath extends Sprite {
  private var ns:NetStream;
  private var names:Array;
  private var playing:Boolean = false;

  public function AbsolutePath() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { start(String(l.data)); });
    l.load(new URLRequest("media-folder.txt"));
  }

  private function start(folder:String):void {
    var parent:String = folder.substring(0, folder.lastIndexOf("/"));
    var here:String = folder.substring(folder.lastIndexOf("/") + 1);
    names = [[folder + "/clip.flv", "absolute path"],
             ["file://" + folder + "/clip.flv", "file URL"],
             ["clip.flv", "relative name"],
             ["/clip.flv", "absolute path read inside the application's folder"],
             [parent + "/" + here + "/../" + here + "/vp6.flv", "absolute path with .."],
             ["file://" + parent + "/" + here + "/../" + here + "/vp6.flv", "file URL with .."],
             [folder + "/no-such-clip.flv", "missing absolute path"],
             ["/no/such/file.flv", "missing absolute path at the root"],
             ["/\uD800.flv", "missing absolute path no file can have"]];
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object):void { trace("  onMetaData duration " + m.duration); }};
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      var code:String = e.info.code;
      if (code == "NetStream.Buffer.Full" || code == "NetStream.Buffer.Flush") return;
      trace("  status " + code + " " + e.info.level);
      if (code == "NetStream.Play.StreamNotFound" || code == "NetStream.Buffer.Empty") next();
    });
    next();
  }

  private function next():void {
    if (playing) trace("  played to near its end " + (ns.time > 3.5));
    if (names.length == 0) {
      trace("done");
      return;
    }
    var n:Array = names.shift();
    trace(n[1]);
    playing = n[1].indexOf("missing") < 0 && n[1].indexOf("..") < 0;
    ns.play(n[0]);
  }
}
}
