package {
import tevix.display.Sprite;
import tevix.errors.IllegalOperationError;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.net.URLLoader;
import tevix.net.URLRequest;

// Sound.load over HTTP from the server whose port the test wrote beside the
// movie: tagged.mp3 (ID3 tags by mutagen) starts to play at "open", before
// any of its data has come, and its mix is compared with ffmpeg's decode of
// the file; the "id3" fields with mutagen's reading; a missing file gives
// "ioError" 2032; a second load while the first runs, and one that names
// a digest, are refused; a Sound closed before any data may load again.
public class SoundLoad extends Sprite {
  private var port:String;
  public function SoundLoad() {
    trace("wav tagged.mp3");
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { port = String(l.data); start(); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function url(name:String):URLRequest { return new URLRequest("http://127.0.0.1:" + port + "/" + name); }

  private function start():void {
    var s:Sound = new Sound();
    var channel:SoundChannel = null;
    var progressed:Boolean = false;
    var firstProgress:Number = -1;
    s.addEventListener(Event.OPEN, function(e:Event):void {
      trace("open, " + s.bytesLoaded + " bytes so far");
      channel = s.play();
      trace("playing while loading " + (channel != null) + ", buffering " + s.isBuffering);
      channel.addEventListener(Event.SOUND_COMPLETE, function(e:Event):void {
        trace("soundComplete");
        missing();
      });
    });
    s.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
      if (firstProgress < 0) {
        firstProgress = e.bytesLoaded;
        trace("the first progress, at the response: " + e.bytesLoaded + " bytes of a total " + (e.bytesTotal > 0));
      }
      if (!progressed && e.bytesLoaded > 0) {
        progressed = true;
        trace("progress with a total " + (e.bytesTotal > 0) + ", bytesLoaded the event's " + (s.bytesLoaded == e.bytesLoaded));
      }
    });
    s.addEventListener(Event.ID3, function(e:Event):void {
      for each (var k:String in ["songName", "artist", "album", "comment"]) trace("id3 " + k + "=" + s.id3[k]);
    });
    s.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("complete, all bytes " + (s.bytesLoaded == s.bytesTotal) + ", length about 10 s " + (Math.abs(s.length - 10000) < 100));
    });
    var digested:URLRequest = url("tagged.mp3");
    digested.digest = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    try {
      new Sound().load(digested);
    } catch (e:Error) {
      trace("a load with a digest " + e.errorID);
    }
    var early:Sound = new Sound();
    early.load(url("tagged.mp3"));
    early.close();
    early.load(url("tagged.mp3"));
    trace("a load after a close before any data starts " + early.isBuffering);
    early.close();
    s.load(url("tagged.mp3"));
    try {
      s.load(url("tagged.mp3"));
    } catch (e:IllegalOperationError) {
      trace("a second load " + e.errorID);
    }
  }

  private function missing():void {
    var m:Sound = new Sound();
    m.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("missing file: ioError " + e.errorID);
      unmeasured();
    });
    m.load(url("missing.mp3"));
  }

  // nolength/ serves the file with no Content-Length (chunked): the
  // response's progress still comes before any data, with a total of 0.
  private function unmeasured():void {
    var u:Sound = new Sound();
    var first:Boolean = true;
    u.addEventListener(ProgressEvent.PROGRESS, function(e:ProgressEvent):void {
      if (first) trace("no length: the first progress " + e.bytesLoaded + "/" + e.bytesTotal + ", bytesTotal " + u.bytesTotal);
      first = false;
    });
    u.addEventListener(Event.COMPLETE, function(e:Event):void {
      trace("no length: complete, total " + u.bytesTotal + ", all bytes loaded " + (u.bytesLoaded > 100000));
      trace("done");
    });
    u.load(url("nolength/tagged.mp3"));
  }
}
}
