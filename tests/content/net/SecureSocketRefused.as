// Secure sockets are not available to script: the class says so, and its
// creation check refuses the class and every subclass before any of their
// code runs. The one instance the player makes for itself (its web view's
// certificate probe) shows the members: no certificate, an unknown status
// before any connection, and certificates are never accepted.
package {
import tevix.display.Sprite;
import tevix.errors.IllegalOperationError;
import tevix.net.SecureSocket;
import tevix.net.Socket;
import tevix.utils.ByteArray;

public class SecureSocketRefused extends Sprite {
    public function SecureSocketRefused() {
        trace("isSupported " + SecureSocket.isSupported);
        var makers:Array = [
            ["class", function ():* { return new SecureSocket(); }],
            ["subclass", function ():* { return new MySecureSocket(); }],
            ["class by reference", function ():* { var c:Class = SecureSocket; return new c(); }]
        ];
        for each (var m:Array in makers) {
            try {
                m[1]();
                trace(m[0] + ": made");
            } catch (e:Error) {
                trace(m[0] + ": " + (e is IllegalOperationError ? "IllegalOperationError" : e.name) + " " + e.errorID + " " + e.message);
            }
        }
        trace("subclass body ran: " + MySecureSocket.ran);

        // A subclass whose constructor never reaches the class's own.
        try {
            var q:SecureSocket = new SkippingSecureSocket();
            trace("subclass skipping super: made, status " + q.serverCertificateStatus + ", certificate " + q.serverCertificate);
            try {
                q.connect("127.0.0.1", 9);
                trace("subclass skipping super: connect went ahead");
            } catch (e:Error) {
                trace("subclass skipping super: connect " + e.errorID);
            }
            try {
                q.addBinaryChainBuildingCertificate(new ByteArray(), true);
                trace("subclass skipping super: certificate accepted");
            } catch (e:Error) {
                trace("subclass skipping super: certificate " + e.name + " " + e.errorID);
            }
        } catch (e:Error) {
            trace("subclass skipping super: " + e.errorID);
        }
        try {
            new MySecureSocket();
            trace("subclass again: made");
        } catch (e:Error) {
            trace("subclass again: " + e.errorID);
        }
    }
}
}

import tevix.net.SecureSocket;

class MySecureSocket extends SecureSocket {
    public static var ran:Boolean = false;
    public function MySecureSocket() {
        super();
        ran = true;
    }
}

class SkippingSecureSocket extends SecureSocket {
    public static var never:Boolean = false;
    public function SkippingSecureSocket() {
        if (never) super();
    }
}
