// A web view over the stage. This host has no platform browser, so a
// StageWebView drives a view of our own: it loads pages through the player's
// URL stream (the same loading, TLS, policy and certificate checks as the
// network classes), follows server redirects itself so each one can be
// refused, keeps the page's title and the history, and reports the
// navigation events. It runs no page script and lays out no page: the view
// port shows a plain white page, and a drawn view port is that same fill.
// A server whose certificate cannot be verified raises the certificate
// alert; "Continue" trusts that one certificate for the host while the user
// retries.
package tevix.media {

import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.EventDispatcher;
import tevix.events.FocusEvent;
import tevix.events.HTTPStatusEvent;
import tevix.events.IOErrorEvent;
import tevix.events.KeyboardEvent;
import tevix.events.LocationChangeEvent;
import tevix.events.MouseEvent;
import tevix.events.PlayerGlue;
import tevix.events.ProgressEvent;
import tevix.events.SecurityErrorEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.geom.Rectangle;
import tevix.net.SecureSocket;
import tevix.net.URLRequest;
import tevix.net.URLStream;
import tevix.system.Security;
import tevix.text.StageText;
import tevix.utils.ByteArray;
import tevix.utils.Timer;

use namespace player_internal;
use namespace AS3;

// The oldest link click of the input script (1 the first link), or 0.
[native("webview_takeFollow")]
internal native function takeWebViewFollow():int;
// Shows the alert for a server whose identity cannot be verified (its
// certificate `der`): when the user chose "Continue", the ticket a load
// passes to have that certificate accepted; else null.
[native("webview_certificateAlert")]
internal native function certificateAlert(host:String, der:ByteArray):String;
[native("webview_certificateRelease")]
internal native function releaseCertificate(ticket:String):void;

// One page of the history: its URL, and the text and MIME type of a page
// loaded from a string (null for a page loaded from its URL).
internal final class WebViewPage {
    public var url:String;
    public var text:String;
    public var mimeType:String;
    public function WebViewPage(url:String, text:String, mimeType:String) {
        this.url = url;
        this.text = text;
        this.mimeType = mimeType;
    }
}

// The view: loading, navigation decisions, history, location and title.
internal final class WebViewController {
    // A page larger than this is not kept: the load fails.
    internal static const kMaxPageBytes:uint = 8 * 1024 * 1024;
    // Server redirects followed for one load before it fails.
    internal static const kMaxRedirects:int = 16;
    private static const kSchemes:Array = ["http", "https", "file", "data", "javascript", "about",
                                           "tel", "sms", "app", "app-storage"];
    private static const kAllowedSchemes:int = 6;

    private var m_owner:StageWebView;
    private var m_closed:Boolean = false;
    private var m_stream:URLStream = null;
    private var m_page:ByteArray = null;
    private var m_status:int = 0;
    private var m_redirect:String = null;
    private var m_responseURL:String = null;
    private var m_redirects:int = 0;
    private var m_loading:Boolean = false;
    private var m_loadFailed:Boolean = false;
    private var m_loadStringPending:Boolean = false;
    private var m_lastRequestedURL:String = "";
    private var m_webViewLocation:String = "";
    private var m_current:WebViewPage = null;
    private var m_title:String = "";
    private var m_text:String = "";
    private var m_pending:WebViewPage = null;
    // The history index the pending load goes to, or -1 for a new page.
    private var m_pendingIndex:int = -1;
    private var m_history:Array = [];
    private var m_index:int = -1;
    private var m_strings:Object = {};
    private var m_stringCount:int = 0;
    private var m_finish:Timer = null;
    // The connection that looks at the certificate of a server an https
    // load failed with.
    private var m_probe:SecureSocket = null;
    // Certificates the user trusted at the alert, by "host:port", each as
    // [DER, the alert's ticket]: those accepted during one navigation serve
    // the next one (the retry), then they are dropped.
    private var m_trusted:Object = {};
    private var m_trustedNext:Object = {};
    internal var hasFocus:Boolean = false;

    public function WebViewController(owner:StageWebView) { m_owner = owner; }

    // The index of the URL's scheme in the table, or -1. A path from the
    // root is a file.
    internal static function schemeIndex(url:String):int {
        if (url.charAt(0) == "/") return 2;
        var colon:int = url.indexOf(":");
        if (colon <= 0 || colon >= 32) return -1;
        return kSchemes.indexOf(url.substring(0, colon).toLowerCase());
    }
    private static function allowed(url:String):Boolean {
        var i:int = schemeIndex(url);
        return i >= 0 && i < kAllowedSchemes;
    }

    public function close():void {
        stop();
        m_closed = true;
        m_owner = null;
        releaseTrusted(m_trusted);
        releaseTrusted(m_trustedNext);
        m_trusted = {};
        m_trustedNext = {};
        m_history = [];
        m_index = -1;
        m_current = null;
    }

    public function stop():void {
        if (m_stream != null) {
            var s:URLStream = m_stream;
            m_stream = null;
            try {
                s.close();
            } catch (e:*) {}
        }
        if (m_finish != null) m_finish.stop();
        m_finish = null;
        if (m_probe != null) {
            var p:SecureSocket = m_probe;
            m_probe = null;
            try {
                p.close();
            } catch (e:*) {}
        }
        m_page = null;
        m_loading = false;
        m_pending = null;
    }

    // -- what the view reports to its script object

    private function protocolError(url:String):void {
        m_loadFailed = true;
        if (m_owner != null) m_owner.onError("The protocol is not supported.: " + url, 3229);
    }
    private function loadError(text:String):void {
        stop();
        m_loadFailed = true;
        m_loadStringPending = false;
        if (m_owner != null) m_owner.onError(text, 0);
    }

    // -- loading

    public function loadURL(url:String):void {
        if (m_closed) return;
        if (!allowed(url)) {
            m_lastRequestedURL = url;
            protocolError(url);
            return;
        }
        if (schemeIndex(url) == 4) {
            // The URL is script for the current page (none runs in this view):
            // no navigation, but a load in progress stops.
            stop();
            m_loadFailed = false;
            m_loadStringPending = false;
            return;
        }
        begin(new WebViewPage(url.charAt(0) == "/" ? "file://" + url : url, null, null), -1);
    }

    public function loadString(text:String, mimeType:String):void {
        if (m_closed) return;
        // Each string has a base URL of its own (the count keeps two strings
        // of one second apart), on a host no content can reach.
        var base:String = "http://loadstring-" + (++m_stringCount) + "." + Math.floor(new Date().time / 1000) +
                          ".qel.invalid/";
        m_strings[base] = new WebViewPage(base, text, mimeType);
        begin(m_strings[base] as WebViewPage, -1);
    }

    public function reload():void {
        if (m_closed || m_current == null) return;
        begin(m_current, m_index);
    }
    public function get isHistoryBackEnabled():Boolean { return !m_closed && m_index > 0; }
    public function get isHistoryForwardEnabled():Boolean { return !m_closed && m_index + 1 < m_history.length; }
    public function historyBack():void {
        if (isHistoryBackEnabled) begin(m_history[m_index - 1] as WebViewPage, m_index - 1);
    }
    public function historyForward():void {
        if (isHistoryForwardEnabled) begin(m_history[m_index + 1] as WebViewPage, m_index + 1);
    }

    private function begin(page:WebViewPage, index:int):void {
        stop();
        // A new navigation: trust given at the last one's alert serves it.
        releaseTrusted(m_trusted);
        m_trusted = m_trustedNext;
        m_trustedNext = {};
        m_loadFailed = false;
        m_loadStringPending = page.text != null;
        m_lastRequestedURL = page.text != null ? page.text : page.url;
        m_pending = page;
        m_pendingIndex = index;
        m_redirects = 0;
        m_loading = true;
        if (page.text != null) {
            finishLater(page.url, page.text);
            return;
        }
        var scheme:int = schemeIndex(page.url);
        if (scheme == 5) {
            finishLater(page.url, "");
        } else if (scheme == 3) {
            var data:String = decodeDataURL(page.url);
            if (data == null) loadError("The data URL is malformed.: " + page.url);
            else finishLater(page.url, data);
        } else {
            fetch(page.url);
        }
    }

    // A page the view has at once still arrives on a later timer service,
    // as every load does.
    private function finishLater(url:String, text:String):void {
        m_finish = Timer.paced(0, 1);
        m_finish.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void {
            m_finish = null;
            if (m_loading) arrived(url, text);
        });
        m_finish.start();
    }

    private function fetch(url:String):void {
        var request:URLRequest = new URLRequest(url);
        request.followRedirects = false;
        m_page = new ByteArray();
        m_status = 0;
        m_redirect = null;
        m_responseURL = url;
        var s:URLStream = new URLStream();
        // The view's scheme table has decided what it may load: the page
        // is the view's, not a request of the content's code.
        s.player_internal::m_media = true;
        var server:String = schemeIndex(url) == 1 ? serverOf(url) : null;
        if (server != null && m_trusted.hasOwnProperty(server))
            s.player_internal::m_certificateTicket = String(m_trusted[server][1]);
        m_stream = s;
        s.addEventListener(HTTPStatusEvent.HTTP_RESPONSE_STATUS, function (e:HTTPStatusEvent):void {
            if (m_stream != s) return;
            m_status = e.status;
            if (e.responseURL != null && e.responseURL.length > 0) m_responseURL = e.responseURL;
            for each (var h:* in e.responseHeaders)
                if (String(h.name).toLowerCase() == "location") m_redirect = String(h.value);
        });
        s.addEventListener(ProgressEvent.PROGRESS, function (e:ProgressEvent):void {
            if (m_stream != s) return;
            take(s);
        });
        s.addEventListener(Event.COMPLETE, function (e:Event):void {
            if (m_stream != s) return;
            take(s);
            if (m_stream != s) return;
            m_stream = null;
            responded(url);
        });
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            if (m_stream != s) return;
            m_stream = null;
            // An https load may have failed on the server's certificate:
            // look at it before reporting.
            if (server != null) probe(server, e.text);
            else loadError(e.text);
        });
        s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            if (m_stream != s) return;
            m_stream = null;
            loadError(e.text);
        });
        try {
            s.load(request);
        } catch (e:Error) {
            m_stream = null;
            loadError(e.message);
        }
    }

    private static function releaseTrusted(trusted:Object):void {
        for each (var t:Array in trusted) releaseCertificate(String(t[1]));
    }

    // "host:port" of an https URL (443 when it names none), or null.
    internal static function serverOf(url:String):String {
        var m:Object = /^https:\/\/(?:[^\/?#@]*@)?(\[[^\]\/]*\]|[^\/?#:]*)(?::([0-9]*))?(?:[\/?#]|$)/i.exec(url);
        if (m == null || m[1] == "") return null;
        var port:String = m[2] == null || m[2] == "" ? "443" : String(m[2]);
        return String(m[1]).toLowerCase() + ":" + port;
    }

    // Connects to the server the way a secure socket does and reads its
    // certificate: one the user may trust raises the alert; any other
    // outcome reports the load's error.
    private function probe(server:String, text:String):void {
        var colon:int = server.lastIndexOf(":");
        var host:String = server.substring(0, colon);
        if (host.charAt(0) == "[") host = host.substring(1, host.length - 1); // an IPv6 literal
        var port:int = int(server.substring(colon + 1));
        if (port <= 0 || port > 65535) {
            loadError(text);
            return;
        }
        var p:SecureSocket = SecureSocket.probe();
        m_probe = p;
        p.addEventListener(Event.CONNECT, function (e:Event):void {
            if (m_probe != p) return;
            m_probe = null;
            try {
                p.close();
            } catch (e:*) {}
            loadError(text); // verified: the load failed for another reason
        });
        p.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void {
            if (m_probe != p) return;
            m_probe = null;
            var status:String = p.serverCertificateStatus;
            if (p.probedCertificate == null || status == "trusted" || status == "unknown") {
                loadError(text);
                return;
            }
            var der:ByteArray = p.probedCertificate.encoded;
            // The certificate the user trusted failed all the same: not the
            // certificate's fault, so no second alert.
            if (m_trusted.hasOwnProperty(server) && sameBytes(m_trusted[server][0] as ByteArray, der)) {
                loadError(text);
                return;
            }
            if (m_owner == null || m_closed) return;
            var ticket:String = certificateAlert(host, der);
            if (ticket == null) {
                loadError(text);
                return;
            }
            // "Continue": the user retries the load, as the alert says.
            if (m_trustedNext.hasOwnProperty(server)) releaseCertificate(String(m_trustedNext[server][1]));
            m_trustedNext[server] = [der, ticket];
            stop();
            m_loadFailed = true;
            m_loadStringPending = false;
        });
        p.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            if (m_probe != p) return;
            m_probe = null;
            loadError(text);
        });
        try {
            p.connect(host, port);
        } catch (e:Error) {
            m_probe = null;
            loadError(text);
        }
    }

    private static function sameBytes(a:ByteArray, b:ByteArray):Boolean {
        if (a == null || b == null || a.length != b.length) return false;
        for (var i:uint = 0; i < a.length; i++)
            if (a[i] != b[i]) return false;
        return true;
    }

    // Moves what arrived into the page, refusing a page past the limit.
    private function take(s:URLStream):void {
        var n:uint = s.bytesAvailable;
        if (n == 0) return;
        if (m_page.length + n > kMaxPageBytes) {
            loadError("The page is larger than " + kMaxPageBytes + " bytes.: " + m_responseURL);
            return;
        }
        s.readBytes(m_page, m_page.length, n);
    }

    private function responded(url:String):void {
        if (m_status >= 300 && m_status < 400 && m_status != 304 && m_redirect != null) {
            redirected(resolve(m_responseURL, m_redirect));
            return;
        }
        if (m_status >= 400) {
            loadError("The server answered with HTTP status " + m_status + ".: " + m_responseURL);
            return;
        }
        m_page.position = 0;
        var text:String = m_page.readUTFBytes(m_page.length);
        m_page = null;
        arrived(m_responseURL, text);
    }

    // A server redirect is a navigation of its own: it may be refused.
    private function redirected(target:String):void {
        if (++m_redirects > kMaxRedirects) {
            loadError("Too many redirects.: " + target);
            return;
        }
        m_lastRequestedURL = target;
        if (!allowed(target) || schemeIndex(target) > 1) {
            stop();
            protocolError(target);
            return;
        }
        if (m_owner == null || m_owner.onLocationChanging(target)) {
            stop();
            m_lastRequestedURL = "";
            return;
        }
        if (m_closed || !m_loading) return;
        fetch(target);
    }

    private function arrived(url:String, text:String):void {
        var page:WebViewPage = m_pending;
        if (page.text == null && page.url != url) page = new WebViewPage(url, null, null);
        m_pending = null;
        m_loading = false;
        m_current = page;
        m_text = text;
        m_title = titleOf(text); // a string of any type shows as HTML
        if (m_pendingIndex >= 0) {
            m_index = m_pendingIndex;
            m_history[m_index] = page;
        } else {
            m_history.length = m_index + 1;
            m_history.push(page);
            m_index = m_history.length - 1;
        }
        // Only the strings of the history stay recorded.
        var kept:Object = {};
        for each (var h:WebViewPage in m_history)
            if (h.text != null) kept[h.url] = h;
        m_strings = kept;
        if (page.url != m_webViewLocation) {
            m_webViewLocation = page.url;
            if (m_owner != null) m_owner.onLocationChange();
        }
        if (m_closed) return;
        m_loadFailed = false;
        if (m_owner != null) m_owner.onComplete();
        m_loadStringPending = false;
    }

    // The user clicks the page's link number `link` (1 the first): a
    // navigation of its own, asked through "locationChanging". A link to a
    // place in the same page loads nothing.
    public function follow(link:int):void {
        if (m_closed || m_loading || m_current == null) return;
        var href:String = linkOf(m_text, link);
        if (href == null) return;
        var target:String = resolve(m_current.url, href);
        if (href.charAt(0) == "#" || sameDocument(target, m_current.url)) return;
        m_lastRequestedURL = target;
        if (!allowed(target)) {
            protocolError(target);
            return;
        }
        if (schemeIndex(target) == 4) return; // no page script runs here
        if (m_owner == null || m_owner.onLocationChanging(target)) {
            m_lastRequestedURL = "";
            return;
        }
        if (m_closed) return;
        begin(new WebViewPage(target, null, null), -1);
    }

    private static function sameDocument(a:String, b:String):Boolean {
        var i:int = a.indexOf("#"), j:int = b.indexOf("#");
        if (i < 0 || j < 0) return false;
        return a.substring(0, i + 1).toLowerCase() == b.substring(0, j + 1).toLowerCase();
    }

    // The href of the page's link number `link` (1 the first), or null.
    internal static function linkOf(html:String, link:int):String {
        var re:RegExp = /<a\s[^>]*?href\s*=\s*("([^"]*)"|'([^']*)'|([^\s>]+))/gi;
        var m:Object;
        var n:int = 0;
        while ((m = re.exec(html)) != null) {
            if (++n == link) return decodeEntities(m[2] != null && m[2] != "" ? m[2] : m[3] != null && m[3] != "" ? m[3] : m[4] == null ? "" : m[4]);
        }
        return null;
    }

    // -- location and title

    public function get location():String {
        if (m_closed) return null;
        var chosen:String;
        if (m_loadStringPending) chosen = m_lastRequestedURL;
        else if (!m_loadFailed && !m_loading && m_current == null) chosen = "about:blank";
        else if (m_loadFailed || m_loading) chosen = m_webViewLocation.length > 0 ? m_webViewLocation : m_lastRequestedURL;
        else chosen = m_current.url;
        var recorded:WebViewPage = m_strings.hasOwnProperty(chosen) ? m_strings[chosen] as WebViewPage : null;
        return recorded != null ? recorded.text : chosen;
    }

    public function get title():String {
        if (m_closed) return null;
        if (m_loadFailed || m_loading || m_current == null) return "";
        return m_title;
    }

    // -- page text

    // The text of the first title element, its white space collapsed and
    // its character references decoded; "" without one.
    internal static function titleOf(html:String):String {
        var lower:String = html.toLowerCase();
        var open:int = lower.indexOf("<title");
        while (open >= 0) {
            var next:String = lower.charAt(open + 6);
            if (next == ">" || next == " " || next == "\t" || next == "\n" || next == "\r" || next == "/") break;
            open = lower.indexOf("<title", open + 6);
        }
        if (open < 0) return "";
        var start:int = lower.indexOf(">", open);
        if (start < 0) return "";
        var end:int = lower.indexOf("</title", start);
        if (end < 0) end = html.length;
        var t:String = decodeEntities(html.substring(start + 1, end));
        return t.replace(/[ \t\n\r\f]+/g, " ").replace(/^ | $/g, "");
    }

    private static const kEntities:Object = {amp: "&", lt: "<", gt: ">", quot: "\"", apos: "'", nbsp: "\u00a0"};

    private static function decodeEntities(s:String):String {
        return s.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);/g, function (...m):String {
            var name:String = m[1];
            if (name.charAt(0) == "#") {
                var code:Number = name.charAt(1) == "x" || name.charAt(1) == "X"
                    ? parseInt(name.substring(2), 16) : parseInt(name.substring(1), 10);
                if (!(code > 0 && code <= 0x10FFFF)) return "\ufffd";
                return String.fromCharCode(code);
            }
            return kEntities.hasOwnProperty(name) ? kEntities[name] : m[0];
        });
    }

    private static const kBase64:String = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // The text of a data URL, or null when it is malformed.
    internal static function decodeDataURL(url:String):String {
        var comma:int = url.indexOf(",");
        if (comma < 0) return null;
        var head:String = url.substring(5, comma).toLowerCase();
        var body:String = url.substring(comma + 1);
        var bytes:ByteArray = new ByteArray();
        if (head.length >= 7 && head.substring(head.length - 7) == ";base64") {
            var bits:uint = 0, count:int = 0;
            for (var i:int = 0; i < body.length; i++) {
                var c:String = body.charAt(i);
                if (c == "=" || c == " " || c == "\n" || c == "\r" || c == "\t") continue;
                var v:int = kBase64.indexOf(c);
                if (v < 0) return null;
                bits = (bits << 6) | v;
                count += 6;
                if (count >= 8) {
                    count -= 8;
                    bytes.writeByte((bits >> count) & 0xFF);
                }
                if (bytes.length > kMaxPageBytes) return null;
            }
        } else {
            try {
                body = decodeURIComponent(body);
            } catch (e:*) {
                return null;
            }
            bytes.writeUTFBytes(body);
        }
        bytes.position = 0;
        return bytes.readUTFBytes(bytes.length);
    }

    // A redirect's target against the URL that sent it.
    internal static function resolve(base:String, ref:String):String {
        if (/^[a-zA-Z][a-zA-Z0-9+.\-]*:/.test(ref)) return ref;
        var scheme:int = base.indexOf("://");
        if (scheme < 0) return ref;
        var pathAt:int = base.indexOf("/", scheme + 3);
        var origin:String = pathAt < 0 ? base : base.substring(0, pathAt);
        if (ref.substring(0, 2) == "//") return base.substring(0, scheme + 1) + ref;
        if (ref.charAt(0) == "/") return origin + ref;
        var path:String = pathAt < 0 ? "/" : base.substring(pathAt);
        var cut:int = path.search(/[?#]/);
        if (cut >= 0) path = path.substring(0, cut);
        return origin + path.substring(0, path.lastIndexOf("/") + 1) + ref;
    }
}

// The web view's place in the display list: a sprite on top of the stage
// that takes part in stage membership and keyboard focus, and shows the view
// port's plain page.
internal final class StageWebViewImpl extends Sprite {
    internal var owner:StageWebView = null;

    public function StageWebViewImpl() {
        focusRect = false;
        tabIndex = -1;
        tabEnabled = true;
        addEventListener(FocusEvent.KEY_FOCUS_CHANGE, function (e:FocusEvent):void { e.preventDefault(); });
        addEventListener(FocusEvent.FOCUS_OUT, function (e:FocusEvent):void {
            var related:Sprite = e.relatedObject as Sprite;
            if (related != null && (related == this || contains(related))) {
                if (stage != null) stage.focus = StageWebViewImpl(e.currentTarget);
            } else {
                onNativeFocusOut();
            }
        });
        addEventListener(KeyboardEvent.KEY_DOWN, systemKey, false, int.MAX_VALUE);
        addEventListener(KeyboardEvent.KEY_UP, systemKey, false, int.MAX_VALUE);
        addEventListener(Event.ENTER_FRAME, takeClicks);
    }

    // The input script's clicks reach the web view that is on a stage.
    private function takeClicks(e:Event):void {
        if (owner == null || stage == null) return;
        for (var link:int = takeWebViewFollow(); link != 0; link = takeWebViewFollow()) owner.followLink(link);
    }

    // The device's back, menu and search keys go on to the stage.
    private function systemKey(e:KeyboardEvent):void { StageText.passDeviceKey(stage, e); }

    // Nothing to hand back to a native view on this host.
    internal function onNativeFocusOut():void {}

    internal function showViewPort(xmin:int, ymin:int, xmax:int, ymax:int):void {
        graphics.clear();
        if (xmax <= xmin || ymax <= ymin) return;
        graphics.beginFill(0xFFFFFF);
        graphics.drawRect(xmin, ymin, xmax - xmin, ymax - ymin);
        graphics.endFill();
    }
}

public final class StageWebView extends EventDispatcher {
    private static const kEmptyMarker:int = 0x7ffffff;

    private var m_impl:StageWebViewImpl = null;
    private var m_view:WebViewController = null;
    private var m_disposed:Boolean = false;
    private var m_disposeTimer:Timer = null;
    private var m_xmin:int = 0;
    private var m_ymin:int = 0;
    private var m_xmax:int = 0;
    private var m_ymax:int = 0;

    public static function get isSupported():Boolean { return true; }

    public function StageWebView() {
        var sandbox:String = Security.sandboxType;
        if (sandbox != Security.APPLICATION && sandbox != "runtime") PlayerGlue.throwError(SecurityError, 3205);
        super();
        init();
    }

    private function init():void {
        m_impl = new StageWebViewImpl();
        m_view = new WebViewController(this);
    }

    private function live():WebViewController {
        if (m_view == null || m_disposed) PlayerGlue.throwError(ArgumentError, 2004);
        return m_view;
    }

    public function loadURL(url:String):void {
        if (url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        live().loadURL(url);
    }
    public function loadString(text:String, mimeType:String = "text/html"):void {
        if (text == null) PlayerGlue.throwError(TypeError, 2007, "text");
        if (mimeType == null) PlayerGlue.throwError(TypeError, 2007, "mimeType");
        live().loadString(text, mimeType);
    }
    public function stop():void { live().stop(); }
    public function reload():void { live().reload(); }
    public function historyBack():void { live().historyBack(); }
    public function historyForward():void { live().historyForward(); }
    public function get isHistoryBackEnabled():Boolean { return live().isHistoryBackEnabled; }
    public function get isHistoryForwardEnabled():Boolean { return live().isHistoryForwardEnabled; }
    public function get location():String { return live().location; }
    public function get title():String { return live().title; }

    public function get viewPort():Rectangle {
        live();
        if (m_xmin == 0 && m_ymin == 0 && m_xmax == 0 && m_ymax == 0) return null;
        return new Rectangle(m_xmin, m_ymin, m_xmax - m_xmin, m_ymax - m_ymin);
    }

    // Rounds to the nearest integer, ties to even.
    private static function roundEven(v:Number):int {
        var f:Number = Math.floor(v);
        var d:Number = v - f;
        if (d > 0.5 || (d == 0.5 && f % 2 != 0)) f += 1;
        return int(f);
    }

    public function set viewPort(rect:Rectangle):void {
        live();
        var xmin:int = 0, ymin:int = 0, xmax:int = 0, ymax:int = 0;
        if (rect != null) {
            var x:Number = rect.x, y:Number = rect.y, w:Number = rect.width, h:Number = rect.height;
            if (!isFinite(x) || !isFinite(y) || !isFinite(w) || !isFinite(h)) PlayerGlue.throwError(ArgumentError, 2004);
            if (x < -8192 || x > 8191 || y < -8192 || y > 8191 || w >= 8192 || h >= 8192)
                PlayerGlue.throwError(ArgumentError, 2006);
            xmin = roundEven(x);
            ymin = roundEven(y);
            xmax = xmin + roundEven(w);
            ymax = ymin + roundEven(h);
            if (xmin == kEmptyMarker || xmax < xmin || ymax < ymin) PlayerGlue.throwError(ArgumentError, 2004);
        }
        if (xmin == m_xmin && ymin == m_ymin && xmax == m_xmax && ymax == m_ymax) return;
        m_xmin = xmin;
        m_ymin = ymin;
        m_xmax = xmax;
        m_ymax = ymax;
        m_impl.showViewPort(xmin, ymin, xmax, ymax);
    }

    public function get stage():Stage {
        live();
        return m_impl.stage;
    }
    public function set stage(value:Stage):void {
        live();
        var old:Stage = m_impl.stage;
        if (value == old) return;
        if (old != null) {
            detach();
            if (value == null) return;
        } else if (value == null) {
            return;
        }
        m_impl.owner = this;
        value.addChild(m_impl);
        value.addEventListener(MouseEvent.MOUSE_DOWN, touched, true, int.MAX_VALUE);
    }

    private function detach():void {
        var old:Stage = m_impl.stage;
        if (old == null) return;
        old.removeEventListener(MouseEvent.MOUSE_DOWN, touched, true);
        old.removeChild(m_impl);
        m_impl.owner = null;
    }

    // A touch on the stage: inside the view port it gives the view the
    // focus, outside it takes the focus away.
    private function touched(e:MouseEvent):void {
        if (m_view == null || m_impl.stage == null) return;
        var x:Number = e.stageX, y:Number = e.stageY;
        var inside:Boolean = x >= m_xmin && x < m_xmax && y >= m_ymin && y < m_ymax;
        if (m_view.hasFocus && !inside) {
            m_view.hasFocus = false;
            onFocusOut("none");
        } else if (!m_view.hasFocus && inside) {
            m_view.hasFocus = true;
            onFocusIn("none");
        }
    }

    public function assignFocus(direction:String = "none"):void {
        live();
        if (direction == null) PlayerGlue.throwError(TypeError, 2007, "direction");
        if (m_impl.stage == null || m_xmax == m_xmin || m_ymax == m_ymin) return;
        if (direction !== "bottom" && direction !== "top" && direction !== "none") PlayerGlue.throwError(ArgumentError, 2004);
        // The view takes no keyboard focus of its own on this host.
    }

    // The page is not drawn on this host: the view port's plain white page.
    public function drawViewPortToBitmapData(bitmap:BitmapData):void {
        if (bitmap == null) PlayerGlue.throwError(TypeError, 2007, "bitmap");
        live();
        if (bitmap.width != m_xmax - m_xmin || bitmap.height != m_ymax - m_ymin) PlayerGlue.throwError(ArgumentError, 2004);
        bitmap.fillRect(bitmap.rect, 0xFFFFFFFF);
    }

    public function dispose():void {
        live();
        m_disposed = true;
        if (m_disposeTimer != null) return;
        m_disposeTimer = Timer.paced(0, 1);
        m_disposeTimer.addEventListener(TimerEvent.TIMER, finishDispose);
        m_disposeTimer.start();
    }

    private function finishDispose(e:TimerEvent):void {
        if (m_view != null) {
            detach();
            m_view.close();
            m_view = null;
        }
        m_disposeTimer.removeEventListener(TimerEvent.TIMER, finishDispose);
        m_disposeTimer.stop();
        m_disposeTimer = null;
    }

    internal function followLink(link:int):void {
        if (m_view != null && !m_disposed) m_view.follow(link);
    }

    // -- what the view reports

    internal function onLocationChanging(url:String):Boolean {
        if (m_disposed) return false;
        var e:LocationChangeEvent = new LocationChangeEvent(LocationChangeEvent.LOCATION_CHANGING, false, true, url);
        dispatchEvent(e);
        return e.isDefaultPrevented();
    }
    internal function onLocationChange():void {
        if (m_disposed || m_view == null) return;
        dispatchEvent(new LocationChangeEvent(LocationChangeEvent.LOCATION_CHANGE, false, false, m_view.location));
    }
    internal function onError(text:String, errorID:int):void {
        if (m_disposed) return;
        dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, text, errorID == 0 ? 3228 : errorID));
    }
    internal function onComplete():void {
        if (!m_disposed) dispatchEvent(new Event(Event.COMPLETE));
    }
    internal function onFocusIn(direction:String):void {
        if (!m_disposed) dispatchEvent(new FocusEvent(FocusEvent.FOCUS_IN, true, false, null, false, 0, direction));
    }
    internal function onFocusOut(direction:String):void {
        if (!m_disposed) dispatchEvent(new FocusEvent(FocusEvent.FOCUS_OUT, true, false, null, false, 0, direction));
    }
}
}
