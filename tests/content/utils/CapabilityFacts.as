package {
import tevix.display.Sprite;
import tevix.system.Capabilities;

// The player's published capabilities and its server string.
public class CapabilityFacts extends Sprite {
  public function CapabilityFacts() {
    trace("version " + Capabilities.version + ", playerType " + Capabilities.playerType);
    trace("audio " + [Capabilities.hasAudio, Capabilities.hasStreamingAudio, Capabilities.hasStreamingVideo,
                      Capabilities.hasEmbeddedVideo, Capabilities.hasMP3, Capabilities.hasAudioEncoder,
                      Capabilities.hasVideoEncoder].join());
    trace("accessibility " + Capabilities.hasAccessibility + ", printing " + Capabilities.hasPrinting +
          ", screen playback " + Capabilities.hasScreenPlayback + ", broadcast " + Capabilities.hasScreenBroadcast);
    trace("debugger " + Capabilities.isDebugger + ", TLS " + Capabilities.hasTLS + ", maxLevelIDC " +
          Capabilities.maxLevelIDC);
    var s:String = Capabilities.serverString;
    var head:String = "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&SP=f&SB=f&DEB=f&V=IOS%2011%2C4%2C402%2C265&M=";
    trace("server string head " + (s.indexOf(head) == 0));
    var tail:RegExp = /&WD=t&TLS=t&ML=5\.1&DP=(\d+)$/;
    var m:Array = tail.exec(s);
    trace("server string tail " + (m != null) + ", DPI matches " + (m != null && int(m[1]) == Capabilities.screenDPI));
    trace("no spaces " + (s.indexOf(" ") < 0));
    trace("fields " + s.replace(/=[^&]*/g, "").split("&").join(" "));
  }
}
}
