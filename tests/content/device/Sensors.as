// qel: --frames 60 --input @DIR@/sensors-input.txt
// Accelerometer and geolocation samples from the input script: turned with
// the stage, stamped on the script clock from the first delivery, delivered
// once each, muted and unmuted by the location's access.
package {
import tevix.display.Sprite;
import tevix.events.AccelerometerEvent;
import tevix.events.GeolocationEvent;
import tevix.events.StageOrientationEvent;
import tevix.events.StatusEvent;
import tevix.sensors.Accelerometer;
import tevix.sensors.Geolocation;

public class Sensors extends Sprite {
    private var m_accel:Accelerometer = new Accelerometer();
    private var m_geo:Geolocation = new Geolocation();
    private var m_firstAccel:Number = -1;
    private var m_firstGeo:Number = -1;

    public function Sensors() {
        trace("supported: " + Accelerometer.isSupported + " " + Geolocation.isSupported);
        trace("muted: " + m_accel.muted + " " + m_geo.muted);
        for each (var interval:Number in [-1, -0.5]) {
            try {
                m_accel.setRequestedUpdateInterval(interval);
            } catch (e:Error) {
                trace("interval " + interval + ": " + e.name + " " + e.errorID);
            }
        }
        m_accel.setRequestedUpdateInterval(NaN);
        m_accel.setRequestedUpdateInterval(20);
        // A listener of another type first must not keep the updates away.
        m_accel.addEventListener("activate", function (e:*):void {});
        m_accel.addEventListener(AccelerometerEvent.UPDATE, onAccel);
        m_geo.setRequestedUpdateInterval(20);
        m_geo.addEventListener(GeolocationEvent.UPDATE, onGeo);
        m_geo.addEventListener(StatusEvent.STATUS, onStatus);
        stage.autoOrients = true;
        stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, function (e:StageOrientationEvent):void {
            trace("stage " + stage.orientation);
        });
    }

    private function onAccel(e:AccelerometerEvent):void {
        if (m_firstAccel < 0) m_firstAccel = e.timestamp;
        trace("accel +" + (e.timestamp - m_firstAccel) + " " + e.accelerationX + " " + e.accelerationY + " " +
              e.accelerationZ);
        if (e.timestamp - m_firstAccel >= 500) {
            m_accel.removeEventListener(AccelerometerEvent.UPDATE, onAccel);
            trace("accel listener removed");
        }
    }

    private function onGeo(e:GeolocationEvent):void {
        if (m_firstGeo < 0) m_firstGeo = e.timestamp;
        trace("geo +" + (e.timestamp - m_firstGeo) + " " + [e.latitude, e.longitude, e.altitude, e.horizontalAccuracy,
                                                          e.verticalAccuracy, e.speed, e.heading].join(" "));
    }

    private function onStatus(e:StatusEvent):void {
        trace("status " + e.code + " " + e.level + " muted " + m_geo.muted);
    }
}
}
