// SensorPolling without its sensors: the frames the benchmark compares with.
package {
import tevix.display.Sprite;

public class SensorIdle extends Sprite {
    public function SensorIdle() { stage.frameRate = 60; }
}
}
