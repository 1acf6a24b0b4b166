// TLS sockets against a TLS echo peer on loopback (its port in "tls.txt"
// beside the movie, with the test's root and intermediate certificates in
// DER): a server whose chain leads nowhere trusted is refused, the same
// server is trusted once the movie adds the root as an anchor and the
// intermediate to build the chain, and a host name the certificate does not
// name is refused, and the same socket then connects under the right one.
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.ProgressEvent;
import tevix.net.SecureSocket;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.security.X509Certificate;
import tevix.security.X500DistinguishedName;
import tevix.utils.ByteArray;

public class SecureEcho extends Sprite {
    private var port:int;
    private var anchor:ByteArray, intermediate:ByteArray;

    public function SecureEcho() {
        load("tls.txt", URLLoaderDataFormat.TEXT, function (data:*):void {
            port = int(String(data));
            load("root.der", URLLoaderDataFormat.BINARY, function (data:*):void {
                anchor = data;
                load("inter.der", URLLoaderDataFormat.BINARY, function (data:*):void {
                    intermediate = data;
                    fresh();
                });
            });
        });
    }

    private function load(name:String, format:String, then:Function):void {
        var l:URLLoader = new URLLoader();
        l.dataFormat = format;
        l.addEventListener(Event.COMPLETE, function (e:Event):void { then(l.data); });
        l.load(new URLRequest(name));
    }

    private function fresh():void {
        trace("supported " + SecureSocket.isSupported);
        var s:SecureSocket = new SecureSocket();
        trace("fresh: " + s.serverCertificateStatus + " " + s.serverCertificate + " " + s.connected);
        try { s.addBinaryChainBuildingCertificate(null, true); } catch (err:Error) { trace("null certificate " + err.errorID); }
        var junk:ByteArray = new ByteArray();
        junk.writeUTFBytes("not a certificate");
        try { s.addBinaryChainBuildingCertificate(junk, true); } catch (err:Error) { trace("junk certificate " + err.errorID); }
        var made:X509Certificate = new X509Certificate();
        var name:X500DistinguishedName = new X500DistinguishedName();
        trace("made: " + made.version + " " + made.subject + " " + made.encoded + " " + name.commonName + " " + name.toString());
        untrusted();
    }

    private function attempt(label:String, s:SecureSocket, host:String, then:Function):void {
        s.addEventListener(Event.CONNECT, function (e:Event):void {
            trace(label + ": connect " + s.connected + " " + s.serverCertificateStatus);
            s.writeUTFBytes("hello over tls\n");
            s.flush();
        });
        s.addEventListener(ProgressEvent.SOCKET_DATA, function (e:ProgressEvent):void {
            if (s.bytesAvailable < 15) return;
            trace(label + ": echo " + s.readUTFBytes(s.bytesAvailable).replace("\n", "|"));
            s.close();
            then(s);
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            trace(label + ": ioError " + e.errorID + " " + s.connected + " " + s.serverCertificateStatus);
            then(s);
        });
        s.connect(host, port);
    }

    private function untrusted():void {
        attempt("untrusted", new SecureSocket(), "127.0.0.1", function (s:SecureSocket):void {
            var c:X509Certificate = s.serverCertificate;
            trace("untrusted: certificate of " + (c == null ? null : c.subject.commonName));
            trusted();
        });
    }

    private function trusted():void {
        var s:SecureSocket = new SecureSocket();
        s.addBinaryChainBuildingCertificate(anchor, true);
        s.addBinaryChainBuildingCertificate(intermediate, false);
        attempt("trusted", s, "127.0.0.1", function (s:SecureSocket):void {
            var c:X509Certificate = s.serverCertificate;
            var now:Number = new Date().time;
            trace("certificate: version " + c.version + " serial " + c.serialNumber);
            trace("certificate: subject " + c.subject.commonName + " / " + c.subject.organizationName + " / " +
                  c.subject.organizationalUnitName + " / " + c.subject.localityName + " / " +
                  c.subject.stateOrProvinceName + " / " + c.subject.countryName);
            trace("certificate: subject text " + c.subject);
            trace("certificate: issuer " + c.issuer.commonName + " / " + c.issuer.organizationName + " / " +
                  c.issuer.organizationalUnitName + " text " + c.issuer.toString());
            trace("certificate: signature " + c.signatureAlgorithmOID + " params " + c.signatureAlgorithmParams.length +
                  " key " + c.subjectPublicKeyAlgorithmOID + " " + c.subjectPublicKey.length);
            trace("certificate: valid now " + (c.validNotBefore.time <= now && now < c.validNotAfter.time) +
                  " ids " + c.issuerUniqueID + " " + c.subjectUniqueID);
            var der:ByteArray = c.encoded;
            trace("certificate: encoded " + der[0].toString(16) + " " + (der.length > 500));
            der.length = 0;
            trace("certificate: kept " + (c.encoded.length > 500));
            wrongHost(s);
        });
    }

    private function wrongHost(previous:SecureSocket):void {
        var s:SecureSocket = new SecureSocket();
        s.addBinaryChainBuildingCertificate(anchor, true);
        s.addBinaryChainBuildingCertificate(intermediate, false);
        var tries:int = 0;
        attempt("wrong host", s, "localhost", function (s:SecureSocket):void {
            // The same socket again, to the name its server has: the
            // status is that of the last attempt.
            if (++tries == 1) s.connect("127.0.0.1", port);
            else trace("done");
        });
    }
}
}
