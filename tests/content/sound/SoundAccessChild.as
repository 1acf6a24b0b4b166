package {
import tevix.display.Sprite;
import tevix.errors.SecurityError;
import tevix.events.Event;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.media.Sound;
import tevix.media.SoundChannel;
import tevix.media.SoundLoaderContext;
import tevix.media.SoundMixer;
import tevix.media.SoundTransform;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.URLRequestMethod;
import tevix.system.Security;
import tevix.utils.ByteArray;

// Loaded from http://127.0.0.1 (the remote sandbox of that host), it loads
// sounds from http://localhost, another domain, on the same server, which
// serves a policy file that lets everyone read. Without checkPolicyFile the
// sound plays but its tags, samples and the mixer's spectrum are refused
// (2122); with it they are read (and once read, the policy file serves
// later loads too: the redirect comes before it). A load that the server redirects to the
// other domain hides its URL; the URL check refuses a script URL at once,
// and custom headers or a multipart upload end the load with
// "securityError" (this content is not trusted with them). Buffering lasts
// while less than the buffer time has come. The mixer's settings are the
// stage owner's (2070).
public class SoundAccessChild extends Sprite {
  private var port:String;
  private var own:String;
  private var other:String;
  private var steps:Array;

  public function SoundAccessChild() {
    port = loaderInfo.url.split(":")[2].split("/")[0];
    own = "http://127.0.0.1:" + port + "/";
    other = "http://localhost:" + port + "/";
    trace("child sandbox " + Security.sandboxType);
    try {
      new Sound().load(new URLRequest("javascript:void(0)"));
      trace("a script URL loads");
    } catch (e:SecurityError) {
      trace("a script URL: SecurityError " + e.errorID);
    }
    attempt("mixer buffer time", function ():* { SoundMixer.bufferTime = 3; return SoundMixer.bufferTime; });
    attempt("mixer transform", function ():* { SoundMixer.soundTransform = new SoundTransform(0.5); return SoundMixer.soundTransform.volume; });
    steps = [withoutPolicy, redirected, withPolicy, refusedHeaders, refusedUpload, buffering];
    next();
  }

  private function next():void {
    if (steps.length == 0) {
      trace("done");
      return;
    }
    var step:Function = steps.shift();
    step();
  }

  private function attempt(what:String, f:Function):void {
    try {
      trace(what + ": " + f());
    } catch (e:SecurityError) {
      trace(what + ": SecurityError " + e.errorID);
    }
  }

  // Reads what a sound's domain may keep to itself, while it plays.
  private function probe(s:Sound, label:String):void {
    var channel:SoundChannel = s.play();
    attempt(label + " id3", function ():* { return s.id3.songName; });
    attempt(label + " extract", function ():* { return s.extract(new ByteArray(), 100, 0); });
    attempt(label + " spectrum", function ():* { var b:ByteArray = new ByteArray(); SoundMixer.computeSpectrum(b); return b.length; });
    trace(label + " sounds inaccessible " + SoundMixer.areSoundsInaccessible());
    trace(label + " url inaccessible " + s.isURLInaccessible + ", url " + s.url.split(port).join("PORT"));
    channel.stop();
  }

  private function withoutPolicy():void {
    var s:Sound = new Sound();
    s.addEventListener(Event.COMPLETE, function (e:Event):void { probe(s, "no policy check"); next(); });
    s.load(new URLRequest(other + "tagged.mp3"));
  }

  private function withPolicy():void {
    var s:Sound = new Sound();
    s.addEventListener(Event.COMPLETE, function (e:Event):void {
      probe(s, "policy checked");
      trace("nothing playing, inaccessible " + SoundMixer.areSoundsInaccessible());
      next();
    });
    s.load(new URLRequest(other + "tagged.mp3"), new SoundLoaderContext(1000, true));
    trace("url while the policy file is read " + s.url);
  }

  private function redirected():void {
    var s:Sound = new Sound();
    s.addEventListener(Event.COMPLETE, function (e:Event):void { probe(s, "redirected"); next(); });
    s.load(new URLRequest(own + "moved.mp3"));
  }

  private function refused(label:String, r:URLRequest):void {
    var s:Sound = new Sound();
    s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
      trace(label + ": securityError " + e.errorID);
      trace(label + ": buffering after the refusal " + s.isBuffering + ", close " + closeError(s));
      next();
    });
    s.addEventListener(Event.OPEN, function (e:Event):void { trace(label + ": opened"); });
    s.load(r);
  }

  private static function closeError(s:Sound):String {
    try {
      s.close();
    } catch (e:Error) {
      return "IOError " + e.errorID;
    }
    return "closed";
  }

  private function refusedHeaders():void {
    var r:URLRequest = new URLRequest(own + "tagged.mp3");
    r.requestHeaders = [new URLRequestHeader("X-Sound-Test", "1")];
    refused("custom headers", r);
  }

  private function refusedUpload():void {
    var r:URLRequest = new URLRequest(own + "tagged.mp3");
    r.method = URLRequestMethod.POST;
    r.contentType = "multipart/form-data; boundary=AaB03x";
    r.data = "--AaB03x\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n" +
             "Content-Type: text/plain\r\n\r\nhello\r\n--AaB03x--\r\n";
    refused("multipart upload", r);
  }

  // A buffer time past the sound's 10 s: buffering until all is there.
  private function buffering():void {
    var s:Sound = new Sound();
    var early:Boolean = true;
    s.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
      if (s.bytesLoaded < s.bytesTotal && !s.isBuffering) early = false;
    });
    s.addEventListener(Event.COMPLETE, function (e:Event):void {
      trace("buffer time 60 s: buffering while loading " + early + ", after " + s.isBuffering);
      var d:Sound = new Sound();
      d.addEventListener(Event.COMPLETE, function (e:Event):void {
        trace("buffer time 1 s: buffering after " + d.isBuffering + ", length about 10 s " + (Math.abs(d.length - 10000) < 100));
        next();
      });
      d.load(new URLRequest(own + "tagged.mp3"));
      trace("buffer time 1 s: buffering at the start " + d.isBuffering);
    });
    s.load(new URLRequest(own + "tagged.mp3"), new SoundLoaderContext(60000));
  }
}
}
