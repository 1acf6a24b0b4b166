package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.errors.SecurityError;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.media.SoundMixer;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// The application's movie, with a sound looping on its timeline, loads
// MixerAccessChild from the test's server (the remote sandbox of
// 127.0.0.1). This movie may reach the child's sounds; the child may not
// reach this movie's timeline sound: it counts as inaccessible for the
// child, hides the spectrum from it, and the child's stopAll leaves it
// playing.
public class MixerAccess extends Sprite {
  public function MixerAccess() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function (e:Event):void {
      var port:String = String(l.data);
      var child:Loader = new Loader();
      child.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { trace("child " + e.text); });
      child.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
        trace("root: sounds inaccessible " + SoundMixer.areSoundsInaccessible());
        try {
          SoundMixer.computeSpectrum(new ByteArray());
          trace("root: spectrum read");
        } catch (err:SecurityError) {
          trace("root: spectrum SecurityError " + err.errorID + " " + (err.message.indexOf("SoundMixer.computeSpectrum") >= 0) +
                " " + (err.message.indexOf("127.0.0.1") >= 0));
        }
        addEventListener(Event.ENTER_FRAME, step);
      });
      child.load(new URLRequest("http://127.0.0.1:" + port + "/MixerAccessChild.swf"));
      addChild(child);
    });
    l.load(new URLRequest("http-port.txt"));
  }

  // After the child's stopAll, this movie's timeline sound still sounds.
  private var frames:int = 0;
  private function step(e:Event):void {
    if (++frames != 15) return;
    removeEventListener(Event.ENTER_FRAME, step);
    var b:ByteArray = new ByteArray();
    SoundMixer.computeSpectrum(b);
    var loud:Boolean = false;
    b.position = 0;
    while (b.bytesAvailable) if (b.readFloat() != 0) loud = true;
    trace("root: its timeline sound plays on " + loud);
    SoundMixer.stopAll();
    trace("root: stopped all, sounds inaccessible " + SoundMixer.areSoundsInaccessible());
    trace("done");
  }
}
}
