// Ten sensor objects (six accelerometers, four geolocations) polled every
// 15 ms, each with an update listener, at 60 frames a second; the
// benchmark compares its frames with those of SensorIdle.
package {
import tevix.display.Sprite;
import tevix.events.AccelerometerEvent;
import tevix.events.GeolocationEvent;
import tevix.sensors.Accelerometer;
import tevix.sensors.Geolocation;

public class SensorPolling extends Sprite {
    private var m_sensors:Array = [];
    public var updates:int = 0;

    public function SensorPolling() {
        stage.frameRate = 60;
        for (var i:int = 0; i < 10; ++i) {
            if (i < 6) {
                var a:Accelerometer = new Accelerometer();
                a.setRequestedUpdateInterval(15);
                a.addEventListener(AccelerometerEvent.UPDATE, function (e:AccelerometerEvent):void { ++updates; });
                m_sensors.push(a);
            } else {
                var g:Geolocation = new Geolocation();
                g.setRequestedUpdateInterval(15);
                g.addEventListener(GeolocationEvent.UPDATE, function (e:GeolocationEvent):void { ++updates; });
                m_sensors.push(g);
            }
        }
    }
}
}
