// The sending side of a LocalConnection between two qel processes (the
// other is LcReceiver): sends three "hello" messages one after the other,
// sending a message again while nobody listens to its name yet, and ends
// when the receiver's "ack" comes back.
package {
import tevix.display.Sprite;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

public class LcSender extends Sprite {
    private var lc:LocalConnection = new LocalConnection();
    private var sent:int = 0;

    public function LcSender() {
        lc.client = {
            ack: function (n:Number, from:String):void {
                trace("sender: ack " + n + " " + from);
                trace("done");
            }
        };
        lc.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void {
            if (e.level != "status") {
                hello(); // the receiver is not listening yet
                return;
            }
            trace("sender: delivered " + sent);
            if (sent < 3) {
                sent++;
                hello();
            }
        });
        lc.connect("_qelSenderBack");
        sent = 1;
        hello();
    }

    private function hello():void {
        lc.send("_qelReceiver", "hello", sent, "message " + sent, sent % 2 == 1, null);
    }
}
}
