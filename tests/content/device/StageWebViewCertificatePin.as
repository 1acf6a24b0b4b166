// Content cannot make its own stream accept a certificate: the web view's
// trust in a certificate the user accepted at its alert is not a field
// script can set. A stream to a server whose certificate nobody trusted
// signed fails, whatever content writes into the stream first.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.player_internal;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.utils.ByteArray;

public class StageWebViewCertificatePin extends Sprite {
    private var m_port:int;
    private var m_der:ByteArray;
    private var m_steps:Array;
    private var m_step:int = 0;

    public function StageWebViewCertificatePin() {
        var tls:URLLoader = new URLLoader();
        tls.addEventListener(Event.COMPLETE, function (e:Event):void {
            m_port = int(tls.data);
            readCertificate();
        });
        tls.load(new URLRequest("https-port.txt"));
    }

    // The server's certificate (its DER bytes, beside the movie).
    private function readCertificate():void {
        var l:URLLoader = new URLLoader();
        l.dataFormat = URLLoaderDataFormat.BINARY;
        l.addEventListener(Event.COMPLETE, function (e:Event):void {
            m_der = l.data as ByteArray;
            trace("certificate: " + (m_der.length > 0 ? "some" : "no") + " bytes");
            m_steps = [
                function (o:*):void { o.player_internal::m_acceptedCertificate = m_der; },
                function (o:*):void { o.player_internal::m_certificateTicket = "00000000000000000000000000000000"; },
                function (o:*):void { o.player_internal::m_certificateTicket = m_der; }
            ];
            next();
        });
        l.load(new URLRequest("cert.der"));
    }

    private function next():void {
        if (m_step >= m_steps.length) {
            trace("done");
            return;
        }
        var step:Function = m_steps[m_step++];
        trace("step " + m_step);
        var s:URLStream = new URLStream();
        try {
            step(s);
            trace("  set");
        } catch (e:Error) {
            trace("  " + e.name + " " + e.errorID);
        }
        s.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("  complete: " + s.bytesAvailable + " bytes");
            next();
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace("  ioError " + e.errorID);
            next();
        });
        s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            trace("  securityError " + e.errorID);
            next();
        });
        try {
            s.load(new URLRequest("https://127.0.0.1:" + m_port + "/a.html"));
        } catch (e:Error) {
            trace("  load: " + e.name + " " + e.errorID);
            next();
        }
    }
}
}
