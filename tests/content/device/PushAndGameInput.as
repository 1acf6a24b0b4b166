// qel: --frames 30 --input @DIR@/push-input.txt
// Push lines reach the RemoteNotifier objects that listen at the time, in
// subscription order; local notifications, notifications without data and
// unheard kinds reach nobody.
// Game input answers as a device without controllers.
package {
import tevix.display.Sprite;
import tevix.events.RemoteNotificationEvent;
import tevix.events.StatusEvent;
import tevix.notifications.RemoteNotifier;
import tevix.notifications.RemoteNotifierSubscribeOptions;
import tevix.ui.GameInput;
import tevix.ui.GameInputDevice;
import tevix.utils.ByteArray;

public class PushAndGameInput extends Sprite {
    private var m_first:RemoteNotifier = new RemoteNotifier();
    private var m_second:RemoteNotifier = new RemoteNotifier();
    private var m_seen:Object = null;

    public function PushAndGameInput() {
        trace("styles: " + RemoteNotifier.supportedNotificationStyles.join(","));
        var options:RemoteNotifierSubscribeOptions = new RemoteNotifierSubscribeOptions();
        options.notificationStyles = new <String>["sound", "ring", "alert"];
        trace("options: " + options.notificationStyles.join(","));
        m_first.subscribe(options);
        m_first.addEventListener("activate", function (e:*):void {});
        m_first.addEventListener(RemoteNotificationEvent.TOKEN, listener("first"));
        m_first.addEventListener(RemoteNotificationEvent.NOTIFICATION, listener("first"));
        m_first.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void {
            trace("first status " + e.code + " " + e.level);
        });
        // The second listens for notifications only: the token passes it unheard,
        // and the failed registration, with no status listener, is reported.
        m_second.addEventListener(RemoteNotificationEvent.NOTIFICATION, listener("second"));

        trace("game input: " + GameInput.isSupported + " " + GameInput.numDevices + " " + GameInput.getDeviceAt(-1) +
              " " + GameInput.getDeviceAt(3) + " " + GameInputDevice.MAX_BUFFER_SIZE);
        var device:GameInputDevice = new GameInputDevice();
        device.sampleInterval = 16;
        device.enabled = true;
        var samples:ByteArray = new ByteArray();
        samples.writeUTFBytes("kept");
        trace("device: " + device.sampleInterval + " " + device.enabled + " " + device.getCachedSamples(samples, true) +
              " " + samples.length + " " + device.numControls + " " + device.getControlAt(0) + " " + device.name);
    }

    private function listener(who:String):Function {
        return function (e:RemoteNotificationEvent):void {
            var keys:Array = [];
            if (e.data != null) for (var k:String in e.data) keys.push(k + "=" + e.data[k]);
            keys.sort();
            trace(who + " " + e.type + " " + e.tokenId + " {" + keys.join(", ") + "}");
            // Every notifier is handed the one data object of a notification.
            if (who == "first" && e.data != null) m_seen = e.data;
            else if (who == "second") trace("second has the first's data object: " + (e.data === m_seen));
        };
    }
}
}
