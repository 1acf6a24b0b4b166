// TCP sockets for script: a byte socket with typed reads and writes, and the
// XML socket's zero-terminated text messages over it. Like URL streams they
// poll their native connection once per timer phase.
package tevix.net {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.system.Security;
import tevix.events.AsyncErrorEvent;
import tevix.events.DataEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.IOErrorEvent;
import tevix.events.OutputProgressEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.IDataOutput;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

import tevix.security.CertificateStatus;
import tevix.security.X509Certificate;

[native("net_socketConnect")]
internal native function socketConnect(host:String, port:int):int;
[native("net_socketPoll")]
internal native function socketPoll(id:int, into:ByteArray):Array;
[native("net_socketSend")]
internal native function socketSend(id:int, bytes:ByteArray):uint;
[native("net_socketConnecting")]
internal native function socketConnecting(id:int):Boolean;
[native("net_socketClose")]
internal native function socketClose(id:int):void;
[native("net_socketCaller")]
internal native function socketCaller():Array;
[native("net_secureSocketAllowOne")]
internal native function secureSocketAllowOne():void;
[native("net_secureSocketConnect")]
internal native function secureSocketConnect(host:String, port:int):int;
[native("net_secureSocketCertificate")]
internal native function secureSocketCertificate(id:int, encoded:ByteArray, params:ByteArray):Array;
// Whether a shareable array's bytes are held by more than one array.
[native("player_soundBytesShared")]
internal native function bytesShared(bytes:Object):Boolean;

public class Socket extends EventDispatcher implements IDataInput, IDataOutput {
    public static const MIN_TIMEOUT:uint = 250;
    // The native connection of the current stream (0: none, or refused).
    private var m_id:int = 0;
    // The stream: bytes received and not read, bytes written and not yet
    // handed to the connection; null while the socket has no stream.
    private var m_input:ByteArray;
    private var m_output:ByteArray;
    private var m_poll:Timer;
    private var m_connected:Boolean = false;
    // The permission to connect was refused (the stream's, and the last
    // stream's once it is gone); the time-out tells script.
    private var m_refused:Boolean = false;
    private var m_failed:Boolean = false;
    // The time-out fired: a connection that completes later is dropped.
    private var m_abandoned:Boolean = false;
    private var m_host:String;
    private var m_endian:String = "bigEndian";
    private var m_encoding:uint = 3;
    // Who called connect: [URL, SWF version, sandbox].
    private var m_caller:Array = null;
    private var m_pending:uint = 0;
    private var m_handed:Number = 0;
    private var _timeout:uint;
    private var _timeoutTimer:Timer;
    private var _timeoutEvent:SecurityErrorEvent;

    public function Socket(host:String = null, port:int = 0) {
        _init();
        if (host != null) connect(host, port);
    }

    private function _init():void {
        if (_timeoutTimer != null) return;
        _timeout = 20000;
        _timeoutTimer = new Timer(_timeout);
        _timeoutTimer.addEventListener(TimerEvent.TIMER, onTimeout);
    }

    public function get timeout():uint { return _timeout; }
    public function set timeout(value:uint):void { _timeout = value < MIN_TIMEOUT ? MIN_TIMEOUT : value; }

    public function connect(host:String, port:int):void {
        _init();
        m_caller = socketCaller();
        _timeoutEvent = new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false,
            "Error #2048: Security sandbox violation: " + m_caller[0] + " cannot load data from " +
            (host == null ? "" : host) + ":" + port + ".", 2048);
        _timeoutTimer.reset();
        _timeoutTimer.delay = _timeout;
        _timeoutTimer.start();
        internalConnect(host, port);
    }

    private function internalConnect(host:String, port:int):void {
        closeStream();
        if (port > 65535) PlayerGlue.throwError(SecurityError, 2003);
        if (host != null) m_host = host;
        var target:String = host;
        if (target == null || target.length == 0) {
            // The host of the content's own URL (network schemes only).
            var m:Array = String(m_caller[0]).match(/^(?:https?|ftp|rtmp):\/\/(?:[^\/?#@]*@)?(\[[^\]]*\]|[^\/?#:]*)/i);
            target = m == null ? "" : m[1];
        }
        if (m_caller[2] == "localWithFile") PlayerGlue.throwError(SecurityError, 2010);
        m_failed = false;
        m_refused = false;
        m_abandoned = false;
        m_pending = 0;
        m_handed = 0;
        m_input = new ByteArray();
        m_output = new ByteArray();
        m_input.endian = m_output.endian = m_endian;
        m_input.objectEncoding = m_output.objectEncoding = m_encoding;
        m_id = target.length == 0 || port < 0 ? 0 : openConnection(target, port);
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, poll);
        m_poll.start();
    }

    // The native connection for connect; TLS sockets open their own.
    protected function openConnection(host:String, port:int):int { return socketConnect(host, port); }
    // The result code of a TLS connection attempt, before its connect or error.
    protected function connectionResult(id:int, code:int):void {}

    private function poll(e:TimerEvent):void {
        if (m_input == null) { stopPolling(); return; }
        if (m_id == 0) {
            // No connection could be started: the attempt fails at once.
            if (!m_refused) OnError();
            return;
        }
        var id:int = m_id;
        var before:uint = m_input.length;
        var events:Array = socketPoll(id, m_input);
        for (var i:int = 0; i < events.length && m_id == id; i++) {
            var type:String = events[i];
            if (type == "connect") {
                if (m_abandoned) {
                    // Completed after the time-out: dropped without a word.
                    m_refused = true;
                    closeStream();
                    break;
                }
                m_connected = true;
                _timeoutTimer.stop();
                dispatchEvent(new Event(Event.CONNECT));
            } else if (type == "socketData") {
                var added:uint = m_input.length - before;
                before = m_input.length;
                if (added > 0) dispatchEvent(new ProgressEvent(ProgressEvent.SOCKET_DATA, false, false, added, 0));
            } else if (type == "close") {
                // What arrived can still be read in the handler; not after.
                m_connected = false;
                var open:ByteArray = m_input;
                dispatchEvent(new Event(Event.CLOSE));
                if (m_input == open) closeStream();
            } else if (type == "ioError") {
                OnError();
            } else if (type == "started") {
                // Allowed by a policy file only now: what was written while
                // the permission was pending is not sent.
                m_output.length = 0;
            } else if (type.indexOf("tls ") == 0) {
                connectionResult(id, int(type.substring(4)));
            } else if (type.indexOf("switchedOff ") == 0) {
                // The administrator turned sockets off for this host: told
                // at once, and nothing more follows.
                socketClose(m_id);
                m_id = 0;
                m_refused = true;
                stopPolling();
                _timeoutTimer.stop();
                dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false,
                                                     type.substring(12), 2048));
            } else if (type.indexOf("securityError ") == 0) {
                // Refused: script hears of it when the time-out fires.
                socketClose(m_id);
                m_id = 0;
                m_refused = true;
                stopPolling();
            }
        }
        if (m_id == id && m_pending > 0) pump(m_output.length > 0 ? m_output : null);
    }

    // Hands written bytes (or none) to the connection, which sends what it
    // can; newer content hears how much is still queued.
    private function pump(bytes:ByteArray):void {
        var given:uint = bytes == null ? 0 : bytes.length;
        var was:uint = m_pending;
        m_pending = socketSend(m_id, bytes);
        m_handed += given;
        if ((given > 0 || m_pending != was) && int(m_caller[1]) > 12)
            dispatchEvent(new OutputProgressEvent(OutputProgressEvent.OUTPUT_PROGRESS, false, false, m_pending, m_handed - m_pending));
    }

    private function onTimeout(e:TimerEvent):void {
        _timeoutTimer.stop();
        if (m_caller != null && m_caller[2] == "application") {
            OnError();
            return;
        }
        if (didFailureOccur()) dispatchEvent(_timeoutEvent);
        else if (!connected) dispatchEvent(_timeoutEvent);
    }

    private function didFailureOccur():Boolean {
        if (m_input == null) return m_failed;
        m_abandoned = true;
        return m_refused;
    }

    // The stream that failed goes after its handlers ran (unless they
    // connected again: a new stream is left alone).
    private function OnError():void {
        _timeoutTimer.stop();
        var stream:ByteArray = m_input;
        dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2031: Socket Error. URL: " + m_host, 2031));
        if (m_input == stream) closeStream();
    }

    private function stopPolling():void {
        if (m_poll != null) m_poll.stop();
        m_poll = null;
    }

    // Drops the stream: no further events, and reads and writes fail.
    private function closeStream():void {
        stopPolling();
        if (m_input != null) m_failed = m_refused;
        if (m_id != 0) socketClose(m_id);
        m_id = 0;
        m_connected = false;
        m_input = null;
        m_output = null;
        m_pending = 0;
    }

    public function close():void {
        _init();
        _timeoutTimer.stop();
        _timeoutTimer.reset();
        if (m_input == null) PlayerGlue.throwError(IOError, 2002);
        // Closed while its connection was still being made (its permission
        // given): the connect failed, and script hears so now. One whose
        // permission is pending, or that has connected, closes quietly.
        // (OnError drops the stream unless a handler connected again.)
        if (m_id != 0 && !m_connected && socketConnecting(m_id)) {
            OnError();
            return;
        }
        closeStream();
    }

    private function input():ByteArray {
        if (m_input == null) PlayerGlue.throwError(IOError, 2002);
        return m_input;
    }
    private function output():ByteArray {
        if (m_output == null) PlayerGlue.throwError(IOError, 2002);
        return m_output;
    }
    // Read bytes are dropped so that the buffer does not grow with the stream.
    private function compact():void {
        if (m_input.position == m_input.length) {
            m_input.length = 0;
            m_input.position = 0;
        }
    }

    public function get connected():Boolean { return m_input != null && m_id != 0 && m_connected; }
    public function get bytesAvailable():uint { return input().bytesAvailable; }
    public function get bytesPending():uint { return output().length + m_pending; }
    public function flush():void {
        var out:ByteArray = output();
        if (m_id != 0) pump(out);
    }

    public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        input().readBytes(bytes, offset, length);
        compact();
    }
    public function readBoolean():Boolean { var v:Boolean = input().readBoolean(); compact(); return v; }
    public function readByte():int { var v:int = input().readByte(); compact(); return v; }
    public function readUnsignedByte():uint { var v:uint = input().readUnsignedByte(); compact(); return v; }
    public function readShort():int { var v:int = input().readShort(); compact(); return v; }
    public function readUnsignedShort():uint { var v:uint = input().readUnsignedShort(); compact(); return v; }
    public function readInt():int { var v:int = input().readInt(); compact(); return v; }
    public function readUnsignedInt():uint { var v:uint = input().readUnsignedInt(); compact(); return v; }
    public function readFloat():Number { var v:Number = input().readFloat(); compact(); return v; }
    public function readDouble():Number { var v:Number = input().readDouble(); compact(); return v; }
    public function readMultiByte(length:uint, charSet:String):String {
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        var v:String = input().readMultiByte(length, charSet);
        compact();
        return v;
    }
    public function readUTF():String { var v:String = input().readUTF(); compact(); return v; }
    public function readUTFBytes(length:uint):String { var v:String = input().readUTFBytes(length); compact(); return v; }
    public function readObject():* { var v:* = input().readObject(); compact(); return v; }

    public function writeBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        // An offset past the end writes nothing (a length then still has to fit).
        output().writeBytes(bytes, Math.min(offset, bytes.length), length);
    }
    public function writeBoolean(value:Boolean):void { output().writeBoolean(value); }
    public function writeByte(value:int):void { output().writeByte(value); }
    public function writeShort(value:int):void { output().writeShort(value); }
    public function writeInt(value:int):void { output().writeInt(value); }
    public function writeUnsignedInt(value:uint):void { output().writeUnsignedInt(value); }
    public function writeFloat(value:Number):void { output().writeFloat(value); }
    public function writeDouble(value:Number):void { output().writeDouble(value); }
    public function writeMultiByte(value:String, charSet:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        output().writeMultiByte(value, charSet);
    }
    public function writeUTF(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        output().writeUTF(value);
    }
    public function writeUTFBytes(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "value");
        output().writeUTFBytes(value);
    }
    public function writeObject(object:*):void { output().writeObject(object); }

    public function get objectEncoding():uint { return m_encoding; }
    public function set objectEncoding(version:uint):void {
        if (version != 0 && version != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        m_encoding = version;
        if (m_input != null) m_input.objectEncoding = m_output.objectEncoding = version;
    }
    public function get endian():String { return m_endian; }
    public function set endian(type:String):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "endian");
        if (type != "bigEndian" && type != "littleEndian") PlayerGlue.throwError(ArgumentError, 2008, "type");
        m_endian = type;
        if (m_input != null) m_input.endian = m_output.endian = type;
    }
    public function get localAddress():String { return null; }
    public function get remoteAddress():String { return null; }
    public function get localPort():int { return 0; }
    public function get remotePort():int { return 0; }
}

// Messages are UTF-8 text ended by one zero byte, both ways.
public class XMLSocket extends EventDispatcher {
    private var m_socket:Socket;
    private var m_pending:ByteArray = new ByteArray();

    public function XMLSocket(host:String = null, port:int = 0) {
        m_socket = new Socket();
        m_socket.addEventListener(Event.CONNECT, redirect);
        m_socket.addEventListener(Event.CLOSE, redirect);
        m_socket.addEventListener(IOErrorEvent.IO_ERROR, redirect);
        m_socket.addEventListener(SecurityErrorEvent.SECURITY_ERROR, redirect);
        m_socket.addEventListener(ProgressEvent.SOCKET_DATA, onData);
        if (host != null) connect(host, port);
    }

    public function get timeout():int { return m_socket.timeout; }
    public function set timeout(value:int):void { m_socket.timeout = value; }
    public function get connected():Boolean { return m_socket.connected; }

    // A message in progress is kept across a reconnect.
    public function connect(host:String, port:int):void { m_socket.connect(host, port); }

    public function send(object:*):void {
        m_socket.writeUTFBytes(object is XML ? XML(object).toXMLString() : String(object));
        m_socket.writeByte(0);
        m_socket.flush();
    }

    public function close():void { m_socket.close(); }

    private function redirect(e:Event):void { dispatchEvent(e); }

    private function onData(e:ProgressEvent):void {
        var n:uint = m_socket.bytesAvailable;
        if (n > 0) m_socket.readBytes(m_pending, m_pending.length, n);
        for (;;) {
            var bytes:ByteArray = m_pending;
            var end:int = -1;
            for (var i:uint = bytes.position; i < bytes.length; i++) {
                if (bytes[i] == 0) { end = int(i); break; }
            }
            if (end < 0) break;
            var message:String = bytes.readUTFBytes(uint(end) - bytes.position);
            bytes.position = uint(end) + 1;
            if (bytes.position == bytes.length) {
                bytes.length = 0;
                bytes.position = 0;
            }
            dispatchEvent(new DataEvent(DataEvent.DATA, false, false, message));
        }
    }
}

// A socket over TLS. Script cannot make one on this platform: the class
// answers isSupported false and its creation check (native) refuses every
// instance, of the class or of a subclass, with error 2014 before any
// constructor runs. The player's own web view makes one, through probe(),
// to read the certificate of a server an https load failed with; it trusts
// only the system's anchors.
[native(cls="SecureSocketClass")]
public class SecureSocket extends Socket {
    private static const SSL_OK:uint = 0;
    private static const SSL_NOT_AVAILABLE:uint = 1;
    private static const SSL_NO_CONNECTION:uint = 2;
    private static const SSL_HANDSHAKE_FAILED:uint = 3;
    private static const SSL_API_FAILURE:uint = 4;
    private static const SSL_CERT_EXPIRED:uint = 5;
    private static const SSL_CERT_PRINCIPAL_MISMATCH:uint = 6;
    private static const SSL_CERT_UNTRUSTED_SIGNERS:uint = 7;
    private static const SSL_CERT_REVOKED:uint = 8;
    private static const SSL_CERT_INVALID:uint = 9;
    private static const SSL_CERT_INVALID_CHAIN:uint = 10;
    private static const SSL_CERT_NOT_YET_VALID:uint = 11;
    private static const SSL_CERT_API_ERROR:uint = 12;

    private var m_resultSet:Boolean = false;
    private var m_result:uint = 0;
    private var m_certificate:X509Certificate = null;

    public static function get isSupported():Boolean { return false; }

    public function SecureSocket() { super(); }

    player_internal static function probe():SecureSocket {
        secureSocketAllowOne();
        return new SecureSocket();
    }

    override protected function openConnection(host:String, port:int):int {
        m_resultSet = false;
        m_certificate = null;
        return secureSocketConnect(host, port);
    }

    override protected function connectionResult(id:int, code:int):void {
        m_result = uint(code);
        m_resultSet = true;
        var encoded:ByteArray = new ByteArray();
        var params:ByteArray = new ByteArray();
        var fields:Array = secureSocketCertificate(id, encoded, params);
        if (fields != null) {
            var c:X509Certificate = new X509Certificate();
            c.setFields(fields, encoded, params.length > 0 ? params : null);
            m_certificate = c;
        }
    }

    public function get serverCertificateStatus():String {
        return m_resultSet ? connectionResultToCertStatus(m_result) : CertificateStatus.UNKNOWN;
    }

    public function get serverCertificate():X509Certificate { return null; }

    // The certificate the server sent at the last connection, for the web view.
    player_internal function get probedCertificate():X509Certificate { return m_certificate; }

    public function addBinaryChainBuildingCertificate(certificate:ByteArray, trusted:Boolean):void {
        if (certificate != null && certificate.shareable && bytesShared(certificate))
            PlayerGlue.throwError(ArgumentError, 3735);
        PlayerGlue.throwError(ArgumentError, 2004);
    }

    private function connectionResultToCertStatus(code:uint):String {
        switch (code) {
        case SSL_OK: return CertificateStatus.TRUSTED;
        case SSL_CERT_EXPIRED: return CertificateStatus.EXPIRED;
        case SSL_CERT_NOT_YET_VALID: return CertificateStatus.NOT_YET_VALID;
        case SSL_CERT_PRINCIPAL_MISMATCH: return CertificateStatus.PRINCIPAL_MISMATCH;
        case SSL_CERT_UNTRUSTED_SIGNERS: return CertificateStatus.UNTRUSTED_SIGNERS;
        case SSL_CERT_REVOKED: return CertificateStatus.REVOKED;
        case SSL_CERT_INVALID_CHAIN: return CertificateStatus.INVALID_CHAIN;
        }
        return CertificateStatus.INVALID;
    }
}

// UDP sockets: this platform offers none; the members answer as a socket
// that never binds.
public class DatagramSocket extends EventDispatcher {
    public static function get isSupported():Boolean { return false; }
    public function DatagramSocket() {
        var sandbox:String = Security.sandboxType;
        if (sandbox != Security.APPLICATION && sandbox != "runtime") PlayerGlue.throwError(SecurityError, 3205);
    }
    public function bind(localPort:int = 0, localAddress:String = "0.0.0.0"):void {}
    public function connect(remoteAddress:String, remotePort:int):void {}
    public function receive():void {}
    public function close():void {}
    public function send(bytes:ByteArray, offset:uint = 0, length:uint = 0, address:String = null, port:int = 0):void {}
    public function get connected():Boolean { return false; }
    public function get bound():Boolean { return false; }
    public function get localAddress():String { return null; }
    public function get remoteAddress():String { return null; }
    public function get localPort():int { return 0; }
    public function get remotePort():int { return 0; }
}

// LocalConnection: not offered to script content on this platform. Every
// member is a stub that reaches no channel; only "client" keeps what script
// stores in it. (The classic movies' LocalConnection object has the
// channels.)
public class LocalConnection extends EventDispatcher {
    private var stubProperties:Object = null;

    public static function get isSupported():Boolean { return false; }

    public function LocalConnection() {
        stubProperties = {};
        stubProperties.client = null;
    }

    public function connect(connectionName:String):void {}
    public function send(connectionName:String, methodName:String, ...args):void {}
    public function close():void {}
    public function allowDomain(...domains):void {}
    public function allowInsecureDomain(...domains):void {}
    public function get domain():String { return null; }
    public function get client():Object { return stubProperties.client; }
    public function set client(value:Object):void { stubProperties.client = value; }
    public function get isPerUser():Boolean { return false; }
    public function set isPerUser(value:Boolean):void {}
}

}

// Certificates as script sees them: the values come from the native side
// once a TLS socket has its server's certificate; a certificate or name
// made by script holds none.
package tevix.security {

import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;

public final class CertificateStatus {
    public static const TRUSTED:String = "trusted";
    public static const UNKNOWN:String = "unknown";
    public static const INVALID:String = "invalid";
    public static const EXPIRED:String = "expired";
    public static const NOT_YET_VALID:String = "notYetValid";
    public static const PRINCIPAL_MISMATCH:String = "principalMismatch";
    public static const UNTRUSTED_SIGNERS:String = "untrustedSigners";
    public static const REVOKED:String = "revoked";
    public static const INVALID_CHAIN:String = "invalidChain";
}

public class X500DistinguishedName {
    private var m_fields:Array = null; // [CN, O, OU, L, ST, C, text]

    public function X500DistinguishedName() {}

    player_internal function setFields(fields:Array):void { m_fields = fields; }
    private function field(i:int):String { return m_fields == null ? null : m_fields[i]; }

    public function get commonName():String { return field(0); }
    public function get organizationName():String { return field(1); }
    public function get organizationalUnitName():String { return field(2); }
    public function get localityName():String { return field(3); }
    public function get stateOrProvinceName():String { return field(4); }
    public function get countryName():String { return field(5); }
    public function toString():String { return field(6); }
}

public class X509Certificate {
    private var m_fields:Array = null;
    private var m_encoded:ByteArray = null;
    private var m_params:ByteArray = null;
    private var m_issuer:X500DistinguishedName = null;
    private var m_subject:X500DistinguishedName = null;

    public function X509Certificate() {}

    player_internal function setFields(fields:Array, encoded:ByteArray, params:ByteArray):void {
        m_fields = fields;
        m_encoded = encoded;
        m_params = params;
        m_issuer = new X500DistinguishedName();
        m_issuer.setFields(fields[3]);
        m_subject = new X500DistinguishedName();
        m_subject.setFields(fields[6]);
    }
    private function field(i:int):* { return m_fields == null ? null : m_fields[i]; }
    // Byte values are copies: what script does to one leaves the certificate as it was.
    private static function copy(bytes:ByteArray):ByteArray {
        if (bytes == null) return null;
        var out:ByteArray = new ByteArray();
        out.writeBytes(bytes, 0, bytes.length);
        out.position = 0;
        return out;
    }

    public function get version():uint { return m_fields == null ? 0 : uint(m_fields[0]); }
    public function get serialNumber():String { return field(1); }
    public function get signatureAlgorithmOID():String { return field(2); }
    public function get signatureAlgorithmParams():ByteArray { return copy(m_params); }
    public function get issuer():X500DistinguishedName { return m_issuer; }
    public function get validNotBefore():Date { return m_fields == null ? null : new Date(Number(m_fields[4])); }
    public function get validNotAfter():Date { return m_fields == null ? null : new Date(Number(m_fields[5])); }
    public function get subject():X500DistinguishedName { return m_subject; }
    public function get subjectPublicKeyAlgorithmOID():String { return field(7); }
    public function get subjectPublicKey():String { return field(8); }
    public function get issuerUniqueID():String { return field(9); }
    public function get subjectUniqueID():String { return field(10); }
    public function get encoded():ByteArray { return copy(m_encoded); }
}

}
