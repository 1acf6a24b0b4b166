package {
import tevix.display.MovieClip;
import tevix.system.Capabilities;

// Traces the device facts content sees, for the host's device profiles.
public class HostDevice extends MovieClip {
    public function HostDevice() {
        trace(Capabilities.screenResolutionX + "x" + Capabilities.screenResolutionY + " dpi " + Capabilities.screenDPI +
              " language " + Capabilities.language + " os " + Capabilities.os);
    }
}
}
