// URL loading for script: requests, variables, the byte stream over the
// player's URL stream and the whole-document loader over it. A stream polls
// its native load once per timer phase for bytes and events.
package tevix.net {

import tevix.errors.IOError;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.system.Capabilities;
import tevix.system.Security;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

// The bytes of the signed library cache's copy of the digest's library,
// appended to into; false when the cache has none.
[native("net_cachedComponent")]
internal native function cachedComponent(digest:String, url:String, into:ByteArray):Boolean;

[native("net_streamLoad")]
internal native function streamLoad(url:String, method:String, headerText:String, body:ByteArray, bodyText:String, explicitType:Boolean, errorBody:Boolean,
                                    followRedirects:Boolean, manageCookies:Boolean, useCache:Boolean, authenticate:Boolean, idleTimeout:Number, userAgent:String,
                                    media:Boolean = false, userName:String = null, password:String = null,
                                    certificateTicket:String = null):int;
// Whether the code that called the running URLStream.load is the player's
// own: only then does the stream's media mark (or accepted certificate)
// count; content may write those members but not decide with them.
[native("net_streamFromPlayer")]
internal native function streamFromPlayer():Boolean;
[native("net_streamPoll")]
internal native function streamPoll(id:int, into:ByteArray):Array;
[native("net_streamClose")]
internal native function streamClose(id:int):void;
[native("net_streamCheck")]
internal native function streamCheck(url:String, post:Boolean, bodyText:String, body:ByteArray, contentType:String):Array;
[native("net_headerText")]
internal native function headerText(names:Array, values:Array, contentType:String, extended:Boolean):Array;

public final class URLRequestMethod {
    public static const POST:String = "POST";
    public static const GET:String = "GET";
    public static const PUT:String = "PUT";
    public static const DELETE:String = "DELETE";
    public static const HEAD:String = "HEAD";
    public static const OPTIONS:String = "OPTIONS";
}

public final class URLLoaderDataFormat {
    public static const TEXT:String = "text";
    public static const BINARY:String = "binary";
    public static const VARIABLES:String = "variables";
}

public final class URLRequestHeader {
    public var name:String;
    public var value:String;
    public function URLRequestHeader(name:String = "", value:String = "") {
        this.name = name;
        this.value = value;
    }
}

public dynamic class URLVariables {
    public function URLVariables(source:String = null) {
        if (source != null) decode(source);
    }
    public function decode(source:String):void {
        var pairs:Array = source.split("&");
        for (var i:int = 0; i < pairs.length; i++) {
            var pair:String = pairs[i];
            if (pair.length == 0) continue;
            var eq:int = pair.indexOf("=");
            if (eq < 0) PlayerGlue.throwError(Error, 2101);
            var name:String = unescape(pair.substring(0, eq).split("+").join(" "));
            var value:String = unescape(pair.substring(eq + 1).split("+").join(" "));
            var old:* = this[name];
            if (old === undefined) this[name] = value;
            else if (old is Array) old.push(value);
            else this[name] = [old, value];
        }
    }
    public function toString():String {
        var out:Array = [];
        for (var name:String in this) {
            var v:* = this[name];
            if (v is Array) {
                for (var i:int = 0; i < v.length; i++) out.push(escape(name) + "=" + escape(String(v[i])));
            } else {
                out.push(escape(name) + "=" + escape(String(v)));
            }
        }
        return out.join("&");
    }
}

// Process-wide defaults of the extended request options and the stored
// login credentials, for application content only.
public final class URLRequestDefaults {
    internal static var _followRedirects:Boolean = true;
    internal static var _manageCookies:Boolean = true;
    internal static var _authenticate:Boolean = true;
    internal static var _useCache:Boolean = true;
    internal static var _cacheResponse:Boolean = true;
    internal static var _idleTimeout:Number = 0;
    internal static var _userAgent:String = null;
    internal static var _loginCredentials:Object = {};
    private static const kApplicationFeatureSecurityError:int = 3205;

    internal static function get _defaultUserAgent():String {
        var languages:Array = Capabilities.languages;
        return "Mozilla/5.0 (iOS; U; " + (languages != null && languages.length > 0 ? languages[0] : "en") +
            ") AppleWebKit/533.19.4 (KHTML, like Gecko) VexliQEL/3.4";
    }
    private static function application():void {
        if (Security.sandboxType != Security.APPLICATION) PlayerGlue.throwError(SecurityError, kApplicationFeatureSecurityError);
    }

    public static function get followRedirects():Boolean { application(); return _followRedirects; }
    public static function set followRedirects(value:Boolean):void { application(); _followRedirects = value; }
    public static function get manageCookies():Boolean { application(); return _manageCookies; }
    public static function set manageCookies(value:Boolean):void { application(); _manageCookies = value; }
    public static function get authenticate():Boolean { application(); return _authenticate; }
    public static function set authenticate(value:Boolean):void { application(); _authenticate = value; }
    public static function get useCache():Boolean { application(); return _useCache; }
    public static function set useCache(value:Boolean):void { application(); _useCache = value; }
    public static function get cacheResponse():Boolean { application(); return _cacheResponse; }
    public static function set cacheResponse(value:Boolean):void { application(); _cacheResponse = value; }
    public static function get idleTimeout():Number { application(); return _idleTimeout; }
    public static function set idleTimeout(value:Number):void {
        application();
        if (value < 0) PlayerGlue.throwError(RangeError, 2006);
        _idleTimeout = value;
    }
    public static function get userAgent():String { application(); return _userAgent != null ? _userAgent : _defaultUserAgent; }
    public static function set userAgent(value:String):void { application(); _userAgent = value; }
    public static function setLoginCredentialsForHost(hostname:String, user:String, password:String):void {
        application();
        _loginCredentials[hostname] = {user: user, pw: password};
    }

    // [user, password] stored for the host and port of an absolute URL
    // (the host alone also answers for the ports 80 and 443), or null.
    internal static function credentialsFor(url:String):Array {
        var m:Array = url == null ? null : url.match(/^([a-zA-Z][a-zA-Z0-9+.\-]*):\/\/(?:[^\/?#@]*@)?(\[[^\]]*\]|[^\/?#:]*)(?::([0-9]+))?/);
        if (m == null) return null;
        var scheme:String = String(m[1]).toLowerCase();
        var port:int = m[3] ? int(m[3]) : scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
        var entry:Object = _loginCredentials[m[2] + ":" + port];
        if (entry == null && (port == 80 || port == 443)) entry = _loginCredentials[m[2]];
        return entry == null ? null : [entry.user, entry.pw];
    }
}

public final class URLRequest {
    private var m_url:String;
    private var m_data:Object = null;
    private var m_contentType:String = null;
    private var m_headers:Array = [];
    private var m_method:String = "GET";
    private var m_digest:String = null;
    private var m_httpAllowed:Boolean;
    private var m_followRedirects:Boolean;
    private var m_manageCookies:Boolean;
    private var m_useCache:Boolean;
    private var m_cacheResponse:Boolean;
    private var m_authenticate:Boolean;
    private var m_idleTimeout:Number;
    private var m_userAgent:String;

    public function URLRequest(url:String = null) {
        // The extended HTTP features are the application sandbox's.
        m_httpAllowed = Security.sandboxType == Security.APPLICATION;
        m_followRedirects = URLRequestDefaults._followRedirects;
        m_manageCookies = URLRequestDefaults._manageCookies;
        m_useCache = URLRequestDefaults._useCache;
        m_cacheResponse = URLRequestDefaults._cacheResponse;
        m_authenticate = URLRequestDefaults._authenticate;
        m_idleTimeout = URLRequestDefaults._idleTimeout;
        m_userAgent = URLRequestDefaults._userAgent != null ? URLRequestDefaults._userAgent : URLRequestDefaults._defaultUserAgent;
        if (url != null) m_url = url;
        requestHeaders = [];
    }

    private function extended():void {
        if (!m_httpAllowed) PlayerGlue.throwError(SecurityError, 3205);
    }
    public function get followRedirects():Boolean { extended(); return m_followRedirects; }
    public function set followRedirects(value:Boolean):void { extended(); m_followRedirects = value; }
    public function get manageCookies():Boolean { extended(); return m_manageCookies; }
    public function set manageCookies(value:Boolean):void { extended(); m_manageCookies = value; }
    public function get useCache():Boolean { extended(); return m_useCache; }
    public function set useCache(value:Boolean):void { extended(); m_useCache = value; }
    public function get cacheResponse():Boolean { extended(); return m_cacheResponse; }
    public function set cacheResponse(value:Boolean):void { extended(); m_cacheResponse = value; }
    public function get authenticate():Boolean { extended(); return m_authenticate; }
    public function set authenticate(value:Boolean):void { extended(); m_authenticate = value; }
    // The idle time-out of a request the runtime makes for content (a
    // remoting call), which content itself may not set.
    player_internal function setIdleTimeout(ms:Number):void { m_idleTimeout = ms; }
    public function get idleTimeout():Number { extended(); return m_idleTimeout; }
    public function set idleTimeout(value:Number):void {
        extended();
        if (value < 0) PlayerGlue.throwError(RangeError, 2006);
        m_idleTimeout = value;
    }
    public function get userAgent():String { extended(); return m_userAgent; }
    public function set userAgent(value:String):void {
        extended();
        m_userAgent = value != null ? value : URLRequestDefaults._defaultUserAgent;
    }

    // The digest of a cached component: 64 hexadecimal digits, read back in
    // upper case.
    public function get digest():String { return m_digest; }
    public function set digest(value:String):void {
        if (value == null) { m_digest = null; return; }
        if (value.length != 64 || !/^[0-9a-fA-F]*$/.test(value)) PlayerGlue.throwError(ArgumentError, 2034);
        m_digest = value.toUpperCase();
    }

    // The login a load sends: the stored credentials for the URL's host.
    player_internal function credentials(url:String):Array { return URLRequestDefaults.credentialsFor(url); }

    player_internal function loadOptions():Array {
        return [m_followRedirects, m_manageCookies, m_useCache, m_authenticate, m_idleTimeout, m_userAgent];
    }
    public function get url():String { return m_url; }
    public function set url(value:String):void { m_url = value; }
    public function get data():Object { return m_data; }
    public function set data(value:Object):void { m_data = value; }
    public function get contentType():String { return m_contentType; }
    public function set contentType(value:String):void { m_contentType = value; }
    public function get requestHeaders():Array { return m_headers; }
    public function set requestHeaders(value:Array):void {
        if (value == null) { m_headers = null; return; }
        var kept:Array = [];
        for (var i:int = 0; i < value.length; i++) {
            var h:URLRequestHeader = value[i] as URLRequestHeader;
            if (h != null && h.name != null && h.name.toLowerCase() == "user-agent") {
                try { userAgent = h.value; } catch (e:SecurityError) {}
                continue;
            }
            kept.push(value[i]);
        }
        m_headers = kept;
    }
    public function get method():String { return m_method; }
    public function set method(value:String):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "method");
        if (!/^[!#-&*+\-.0-9A-Z^-z]+$/.test(value)) PlayerGlue.throwError(ArgumentError, 2004);
        if (!m_httpAllowed && value != "GET" && value != "get" && value != "POST" && value != "post")
            PlayerGlue.throwError(ArgumentError, 2008, "method");
        m_method = value;
    }

    player_internal function isGet():Boolean { return m_method == "GET" || m_method == "get"; }
    player_internal function hasBody():Boolean {
        return m_data != null && !isGet() && (m_httpAllowed || m_method == "POST" || m_method == "post");
    }

    // The URL with the data as its query for GET.
    player_internal function buildUrl():String {
        if (m_url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        var u:String = m_url;
        if (m_data != null && isGet()) u += (u.indexOf("?") < 0 ? "?" : "") + String(m_data);
        return u;
    }
    // The URL a navigation opens: a GET whose URL already ends with its data
    // opens that URL, the data is not sent twice.
    player_internal function navigationUrl():String {
        var u:String = buildUrl();
        if (m_data == null || !isGet()) return u;
        var query:String = String(m_data);
        if (query.length > 0 && m_url.length >= query.length && m_url.substring(m_url.length - query.length) == query)
            return m_url;
        return u;
    }
    // Whether a header name is kept from a request of content with the
    // extended HTTP permission: none is.
    public function shouldFilterHTTPHeader(name:String):Boolean { return false; }
    // [header text, explicit content type]
    player_internal function buildHeaders():Array {
        var names:Array = [], values:Array = [];
        if (m_headers != null) {
            for (var i:int = 0; i < m_headers.length; i++) {
                var h:URLRequestHeader = m_headers[i] as URLRequestHeader;
                if (h == null) PlayerGlue.throwError(TypeError, 1034, String(m_headers[i]), "tevix.net.URLRequestHeader");
                names.push(h.name == null ? "" : h.name);
                values.push(h.value == null ? "" : h.value);
            }
        }
        var r:Array = headerText(names, values, m_contentType, m_httpAllowed);
        if (r[1] != null) PlayerGlue.throwError(ArgumentError, 2096, r[1]);
        if (String(r[0]).length > 8191) PlayerGlue.throwError(ArgumentError, 2145);
        return r;
    }
}

public class URLStream extends EventDispatcher implements IDataInput {
    private var m_id:int = 0;
    private var m_input:ByteArray = null;
    private var m_endian:String = "bigEndian";
    private var m_encoding:uint = 3;
    private var m_poll:Timer = null;
    private var m_url:String;
    // A Loader's stream: media, which other domains may serve without a
    // policy file (reading it is decided by the Loader's data permission).
    player_internal var m_media:Boolean = false;
    // Whether the running load is the player's media load (m_media as the
    // player's own code set it).
    private var m_mediaLoad:Boolean = false;
    // A stream whose answer nobody reads (sendToURL): what arrives is
    // dropped as it comes, so a long answer takes no memory.
    player_internal var m_discard:Boolean = false;
    // A web view's load of a host whose certificate the user chose to
    // trust at its alert: the alert's ticket for that certificate, which
    // passes, and no other. The certificate itself stays native: a ticket
    // the alert did not hand out is plain verification.
    player_internal var m_certificateTicket:String = null;

    // The running load is served from the signed library cache.
    private var m_cached:Boolean = false;

    public function URLStream() {}

    public function load(request:URLRequest):void {
        drop();
        if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
        m_url = request.buildUrl();
        var body:ByteArray = null;
        var bodyText:String = null;
        if (request.hasBody()) {
            if (request.data is ByteArray) body = request.data as ByteArray;
            else bodyText = String(request.data);
        }
        // The player's scheme and sandbox rules; a media stream's owner has
        // checked its URL already. The mark counts only when the player's own
        // code (a Loader, Sound, NetStream or web view) set it and loads.
        var player:Boolean = (m_media || m_certificateTicket != null) && streamFromPlayer();
        m_mediaLoad = m_media && player;
        if (!m_mediaLoad) {
            var refusal:Array = streamCheck(m_url, request.hasBody(), bodyText, body, request.contentType);
            if (refusal != null && refusal[0] != 0)
                PlayerGlue.throwError(SecurityError, refusal[1], refusal[2], refusal[3], refusal[4], refusal[5], refusal[6]);
        }
        var headers:Array = request.buildHeaders();
        m_input = new ByteArray();
        m_input.endian = m_endian;
        m_input.objectEncoding = m_encoding;
        // A library the signed cache holds comes from there, not the
        // network: it completes at the next poll.
        if (request.digest != null && cachedComponent(request.digest, m_url, m_input)) {
            m_cached = true;
            m_id = -1;
            m_poll = new Timer(1);
            m_poll.addEventListener(TimerEvent.TIMER, poll);
            m_poll.start();
            return;
        }
        var o:Array = request.loadOptions();
        var login:Array = request.credentials(m_url);
        m_id = streamLoad(m_url, request.method, headers[0], body, bodyText, headers[2],
                          hasEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS), o[0], o[1], o[2], o[3], o[4], o[5],
                          m_mediaLoad, login == null ? null : login[0], login == null ? null : login[1],
                          player ? m_certificateTicket : null);
        m_poll = Timer.paced(1);
        m_poll.addEventListener(TimerEvent.TIMER, poll);
        m_poll.start();
    }

    private function poll(e:TimerEvent):void {
        if (m_id == 0) return;
        if (m_cached) {
            m_cached = false;
            stopPolling();
            dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, 0));
            dispatchEvent(new Event(Event.COMPLETE));
            return;
        }
        var id:int = m_id;
        var events:Array = streamPoll(id, m_input);
        if (m_discard) m_input.clear();
        for (var i:int = 0; i < events.length && m_id == id; i++) {
            var ev:Array = events[i];
            var type:String = ev[0];
            if (type == "open") dispatchEvent(new Event(Event.OPEN));
            else if (type == "progress") dispatchEvent(new ProgressEvent(ProgressEvent.PROGRESS, false, false, ev[1], ev[2]));
            else if (type == "httpStatus") dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, ev[1]));
            else if (type == "httpResponseStatus") dispatchEvent(responseStatus(ev[1], ev[3]));
            else if (type == "complete") { stopPolling(); dispatchEvent(new Event(Event.COMPLETE)); }
            else if (type == "ioError") { stopPolling(); dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "Error #2032: Stream Error. URL: " + m_url, 2032)); }
            else if (type == "securityError") {
                stopPolling();
                // A refused load ends as the others do: its status (none)
                // first. Media streams report through their owner.
                if (!m_mediaLoad) dispatchEvent(new HTTPStatusEvent(HTTPStatusEvent.HTTP_STATUS, false, false, 0));
                dispatchEvent(new SecurityErrorEvent(SecurityErrorEvent.SECURITY_ERROR, false, false, ev[3], ev[1] > 0 ? ev[1] : 2048));
            }
        }
    }

    private function stopPolling():void {
        if (m_poll != null) m_poll.stop();
        m_poll = null;
        m_id = 0;
    }

    // The final URL on the first line, then the header lines.
    // Spaces and tabs around a header value are no part of it.
    private static function trimHeaderValue(value:String):String {
        var from:int = 0, to:int = value.length;
        while (from < to && (value.charAt(from) == " " || value.charAt(from) == "\t")) from++;
        while (to > from && (value.charAt(to - 1) == " " || value.charAt(to - 1) == "\t")) to--;
        return value.substring(from, to);
    }

    private function responseStatus(status:int, text:String):HTTPStatusEvent {
        var e:HTTPStatusEvent = new HTTPStatusEvent(HTTPStatusEvent.HTTP_RESPONSE_STATUS, false, false, status);
        var lines:Array = text.split("\r\n").join("\n").split("\n");
        e.responseURL = lines[0];
        var headers:Array = [];
        for (var i:int = 1; i < lines.length; i++) {
            var colon:int = String(lines[i]).indexOf(":");
            if (colon < 0) continue;
            headers.push(new URLRequestHeader(String(lines[i]).substring(0, colon),
                                              trimHeaderValue(String(lines[i]).substring(colon + 1))));
        }
        e.responseHeaders = headers;
        return e;
    }

    private function drop():void {
        if (m_id != 0 && !m_cached) streamClose(m_id);
        m_cached = false;
        stopPolling();
        m_input = null;
    }

    public function close():void {
        if (m_input == null) PlayerGlue.throwError(IOError, 2029);
        drop();
    }

    private function input():ByteArray {
        if (m_input == null) PlayerGlue.throwError(IOError, 2029);
        return m_input;
    }

    // Read bytes are dropped, so the buffer does not grow with the stream.
    private function compact():void {
        if (m_input.position > 65536 && m_input.position == m_input.length) {
            m_input.length = 0;
        }
    }

    public function get connected():Boolean { return m_input != null; }
    public function get bytesAvailable():uint { return input().bytesAvailable; }
    public function readBytes(bytes:ByteArray, offset:uint = 0, length:uint = 0):void {
        var b:ByteArray = input();
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        b.readBytes(bytes, offset, length);
        compact();
    }
    public function readBoolean():Boolean { return input().readBoolean(); }
    public function readByte():int { return input().readByte(); }
    public function readUnsignedByte():uint { return input().readUnsignedByte(); }
    public function readShort():int { return input().readShort(); }
    public function readUnsignedShort():uint { return input().readUnsignedShort(); }
    public function readInt():int { return input().readInt(); }
    public function readUnsignedInt():uint { return input().readUnsignedInt(); }
    public function readFloat():Number { return input().readFloat(); }
    public function readDouble():Number { return input().readDouble(); }
    public function readMultiByte(length:uint, charSet:String):String {
        if (charSet == null) PlayerGlue.throwError(TypeError, 2007, "charSet");
        return input().readMultiByte(length, charSet);
    }
    public function readUTF():String { return input().readUTF(); }
    public function readUTFBytes(length:uint):String { return input().readUTFBytes(length); }
    public function readObject():* { return input().readObject(); }
    public function get objectEncoding():uint { return m_encoding; }
    public function set objectEncoding(version:uint):void {
        if (version != 0 && version != 3) PlayerGlue.throwError(ArgumentError, 2008, "objectEncoding");
        m_encoding = version;
        if (m_input != null) m_input.objectEncoding = version;
    }
    public function get endian():String { return m_endian; }
    public function set endian(type:String):void {
        if (type == null) PlayerGlue.throwError(TypeError, 2007, "String");
        if (type != "bigEndian" && type != "littleEndian") PlayerGlue.throwError(ArgumentError, 2008, "type");
        m_endian = type;
        if (m_input != null) m_input.endian = type;
    }
    public function get diskCacheEnabled():Boolean { return false; }
    public function get position():Number { return 0; }
    public function set position(value:Number):void {}
    public function get length():Number { return 0; }
    public function stop():void {}
}

public class URLLoader extends EventDispatcher {
    public var data:* = null;
    public var dataFormat:String = "text";
    public var bytesLoaded:uint = 0;
    public var bytesTotal:uint = 0;
    private var stream:URLStream;

    public function URLLoader(request:URLRequest = null) {
        stream = new URLStream();
        stream.addEventListener(Event.OPEN, redirectEvent);
        stream.addEventListener(SecurityErrorEvent.SECURITY_ERROR, redirectEvent);
        stream.addEventListener(HTTPStatusEvent.HTTP_STATUS, redirectEvent);
        stream.addEventListener(IOErrorEvent.IO_ERROR, onComplete);
        stream.addEventListener(Event.COMPLETE, onComplete);
        stream.addEventListener(ProgressEvent.PROGRESS, onProgress);
        if (request != null) load(request);
    }

    override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false, priority:int = 0, useWeakReference:Boolean = false):void {
        super.addEventListener(type, listener, useCapture, priority, useWeakReference);
        if (type == HTTPStatusEvent.HTTP_RESPONSE_STATUS) stream.addEventListener(type, redirectEvent);
    }

    public function load(request:URLRequest):void { stream.load(request); }
    public function close():void { stream.close(); }

    private function redirectEvent(e:Event):void { dispatchEvent(e); }

    private function onProgress(e:ProgressEvent):void {
        bytesLoaded = e.bytesLoaded;
        bytesTotal = e.bytesTotal;
        dispatchEvent(e);
    }

    private function onComplete(e:Event):void {
        var bytes:ByteArray = new ByteArray();
        if (stream.connected && stream.bytesAvailable > 0) stream.readBytes(bytes, 0, stream.bytesAvailable);
        if (dataFormat == URLLoaderDataFormat.BINARY) {
            data = bytes;
        } else {
            // The bytes' text: a UTF-16 or UTF-8 byte-order mark picks the
            // encoding, and the system code page applies when it is in use.
            var text:String = bytes.toString();
            if (dataFormat == URLLoaderDataFormat.VARIABLES && bytes.length > 0) data = new URLVariables(text);
            else data = text;
        }
        dispatchEvent(e);
    }
}

// Sends a request and ignores the answer.
public function sendToURL(request:URLRequest):void {
    if (request == null) PlayerGlue.throwError(TypeError, 2007, "request");
    if (request.digest != null) PlayerGlue.throwError(IOError, 2042);
    if (!sendAllowed(request)) return;
    var s:URLStream = new URLStream();
    s.m_discard = true;
    s.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {});
    s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:Event):void {});
    s.load(request);
}

}
