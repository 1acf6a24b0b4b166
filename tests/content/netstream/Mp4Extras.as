package {
import tevix.display.Bitmap;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// The data of MP4 files beyond sound and pictures, over HTTP: extras.mp4
// (two chapters, a PNG cover, an XMP packet after the movie box, and the
// chapter titles as a text track), extras-late.mp4 (its packet behind a
// free box, so never found), images.mov (a track of PNG pictures).
public class Mp4Extras extends Sprite {
  private var port:String;
  private var cover:ByteArray;
  private var files:Array = ["extras.mp4", "extras-late.mp4", "images.mov"];
  private var loader:Loader;

  public function Mp4Extras() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var c:URLLoader = new URLLoader();
      c.dataFormat = URLLoaderDataFormat.BINARY;
      c.addEventListener(Event.COMPLETE, function(e:Event):void { cover = c.data; next(); });
      c.load(new URLRequest("http://127.0.0.1:" + port + "/cover.png"));
    });
    l.load(new URLRequest("http-port.txt"));
  }

  private static function same(a:ByteArray, b:ByteArray):Boolean {
    if (a == null || b == null || a.length != b.length) return false;
    for (var i:uint = 0; i < a.length; i++)
      if (a[i] != b[i]) return false;
    return true;
  }

  private static function isPng(b:ByteArray):Boolean {
    return b != null && b.length > 8 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4e && b[3] == 0x47;
  }

  private function next():void {
    if (files.length == 0) {
      trace("done");
      return;
    }
    var name:String = files.shift();
    trace("-- " + name);
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    var xmp:int = 0, images:int = 0, imagesOk:int = 0;
    var firstImage:ByteArray = null, third:ByteArray = null;
    var client:Object = {};
    client.onMetaData = function(m:Object):void {
      var ch:Array = [];
      for each (var c:Object in m.chapters)
        ch.push(c.title + "@" + c.time);
      trace("onMetaData chapters [" + ch.join(", ") + "]");
      if (m.tags != null && m.tags.covr != null) {
        var covers:Array = m.tags.covr as Array;
        trace("cover: " + covers.length + " image, the file's bytes " + same(covers[0] as ByteArray, cover));
      }
    };
    client.onXMPData = function(x:Object):void {
      xmp++;
      trace("onXMPData " + (String(x.data).indexOf("qel extras") >= 0) + ", before any sample " + (ns.time < 0.1));
    };
    client.onTextData = function(t:Object):void {
      trace("onTextData [" + t.text + "] track " + t.trackid);
    };
    client.onImageData = function(i:Object):void {
      images++;
      if (isPng(i.data as ByteArray)) imagesOk++;
      if (firstImage == null) {
        firstImage = i.data;
        trace("onImageData track " + i.trackid + ", data a ByteArray " + (i.data is ByteArray));
      }
      // The picture of a time sought to is the one shown before it, sent
      // again at once.
      if (images == 3) {
        ns.seek(1.3);
      } else if (images == 4) {
        trace("after the seek: image again at " + Math.round(ns.time * 10) / 10 + ", the same bytes " + same(i.data, third));
      }
      if (images == 3) third = i.data;
    };
    ns.client = client;
    ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      if (e.info.code.indexOf("NetStream.Buffer.") == 0) return;
      trace("status " + e.info.code);
      if (e.info.code != "NetStream.Play.Stop") return;
      trace("xmp packets " + xmp);
      ns.close();
      if (images == 0) {
        next();
        return;
      }
      // Four pictures, two a second, and one sent again: all PNG, the
      // first one decoded.
      trace("images " + images + ", PNG " + imagesOk);
      loader = new Loader();
      loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void {
        var b:Bitmap = loader.content as Bitmap;
        trace("first image decodes to " + b.bitmapData.width + "x" + b.bitmapData.height);
        next();
      });
      loader.loadBytes(firstImage);
    });
    ns.play("http://127.0.0.1:" + port + "/" + name);
  }
}
}
