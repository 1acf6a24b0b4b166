package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.media.Sound;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
// The ID3 tags of MP3 files loaded over HTTP from the server whose port
// the test wrote beside the movie; cases.txt names them. Each gives one
// line: its events, whether it has a length, and what script reads of its
// tags (characters outside ASCII as \u escapes).
public class Id3Cases extends Sprite {
  private var port:String;
  private var names:Array;
  private static const KEYS:Array = ["songName", "artist", "album", "year", "comment", "genre", "track", "TIT2", "TPE1",
                                     "TXXX", "WXXX", "WOAR", "TDRC", "COMM"];
  public function Id3Cases() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void {
      port = String(l.data);
      var c:URLLoader = new URLLoader();
      c.addEventListener(Event.COMPLETE, function(e:Event):void {
        names = String(c.data).split("\n").filter(function(n:String, i:int, a:Array):Boolean { return n.length > 0; });
        next();
      });
      c.load(url("cases.txt"));
    });
    l.load(new URLRequest("http-port.txt"));
  }
  private function url(name:String):URLRequest { return new URLRequest("http://127.0.0.1:" + port + "/" + name); }

  private function next():void {
    if (names.length == 0) {
      trace("done");
      return;
    }
    var name:String = names.shift();
    var events:Array = [];
    var s:Sound = new Sound();
    s.addEventListener(Event.ID3, function(e:Event):void { events.push("id3"); });
    s.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace(name + ": ioError"); next(); });
    s.addEventListener(Event.COMPLETE, function(e:Event):void {
      events.push("complete");
      var line:String = name + ": " + events.join(" ") + "; length " + (s.length > 0);
      var id:Object = s.id3;
      for each (var k:String in KEYS) {
        var v:* = id[k];
        line += "; " + k + "=" + (v is Array ? "[" + (v as Array).map(function(x:*, i:int, a:Array):String { return escape(String(x)); }).join("|") + "]"
                                            : (v === null || v === undefined ? String(v) : escape(String(v))));
      }
      trace(line);
      next();
    });
    s.load(url(name + ".mp3"));
  }

  private static function escape(t:String):String {
    var out:String = "";
    for (var i:int = 0; i < t.length; i++) {
      var c:int = t.charCodeAt(i);
      if (c >= 32 && c < 127) { out += t.charAt(i); continue; }
      var h:String = c.toString(16);
      while (h.length < 4) h = "0" + h;
      out += "\\u" + h;
    }
    return out;
  }
}
}
