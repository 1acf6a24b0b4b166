package {
import tevix.display.MovieClip;
import tevix.system.Capabilities;
import tevix.system.System;

// The device as content sees it.
public class DeviceFacts extends MovieClip {
    public function DeviceFacts() {
        trace(Capabilities.version);
        trace(Capabilities.os);
        trace(Capabilities.manufacturer);
        trace(Capabilities.language + " " + Capabilities.languages.join(","));
        trace(Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY + " " + Capabilities.screenDPI);
        trace(Capabilities.touchscreenType + " " + Capabilities.cpuArchitecture + " " + Capabilities.playerType);
        trace(Capabilities.hasMultiChannelAudio("any") + " " + Capabilities.isDebugger);
        trace(System.vmVersion + " " + (System.totalMemory > 0));
    }
}
}
