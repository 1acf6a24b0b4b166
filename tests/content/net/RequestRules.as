package {
import tevix.display.Sprite;
import tevix.net.URLRequest;
import tevix.net.URLRequestDefaults;
import tevix.net.URLRequestHeader;
import tevix.system.Capabilities;
import tevix.system.Security;

// A request's properties, its digest and user agent, and the process-wide
// defaults, in application content (the host runs a bare movie as the
// application's own).
public class RequestRules extends Sprite {
    private static function attempt(label:String, f:Function):void {
        try {
            trace(label + ": " + f());
        } catch (e:Error) {
            trace(label + ": " + (e is SecurityError ? "SecurityError" : e is ArgumentError ? "ArgumentError" :
                                  e is RangeError ? "RangeError" : e is TypeError ? "TypeError" : "Error") + " " + e.errorID);
        }
    }

    public function RequestRules() {
        trace("sandbox: " + Security.sandboxType);
        var r:URLRequest = new URLRequest();
        trace("new: method " + r.method + " data " + r.data + " url " + r.url + " headers " + r.requestHeaders.length +
              " digest " + r.digest);
        var ua:String = "Mozilla/5.0 (iOS; U; " + Capabilities.languages[0] +
            ") AppleWebKit/533.19.4 (KHTML, like Gecko) VexliQEL/3.4";
        trace("user agent is the default: " + (r.userAgent == ua) + " defaults' too: " + (URLRequestDefaults.userAgent == ua));
        trace("options: " + r.followRedirects + " " + r.manageCookies + " " + r.useCache + " " + r.cacheResponse + " " +
              r.authenticate + " " + r.idleTimeout);

        var digests:Array = [
            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDE",
            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEFF",
            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEG",
            "",
            null
        ];
        for (var i:int = 0; i < digests.length; i++) {
            var d:String = digests[i];
            attempt("digest " + i, function():* { r.digest = d; return r.digest; });
        }
        r.digest = digests[0];
        attempt("bad digest keeps the old", function():* { try { r.digest = "x"; } catch (e:Error) {} return r.digest.substr(0, 8); });

        r.userAgent = "Custom/1";
        trace("user agent set: " + r.userAgent);
        r.userAgent = null;
        trace("user agent null is the default: " + (r.userAgent == ua));
        r.requestHeaders = [new URLRequestHeader("User-Agent", "FromHeader/2"), new URLRequestHeader("X-Other", "1")];
        trace("user-agent header: " + r.userAgent + " headers left " + r.requestHeaders.length + " " + r.requestHeaders[0].name);

        var methods:Array = ["PUT", "get", "HEAD", "has space", "", null];
        for (var m:int = 0; m < methods.length; m++) {
            var name:String = methods[m];
            attempt("method " + name, function():* { r.method = name; return r.method; });
        }
        attempt("idleTimeout -1", function():* { r.idleTimeout = -1; return r.idleTimeout; });
        attempt("idleTimeout 250", function():* { r.idleTimeout = 250; return r.idleTimeout; });

        URLRequestDefaults.followRedirects = false;
        URLRequestDefaults.useCache = false;
        URLRequestDefaults.idleTimeout = 1500;
        URLRequestDefaults.userAgent = "Defaults/3";
        var r2:URLRequest = new URLRequest("http://example.invalid/");
        trace("after defaults: " + r2.followRedirects + " " + r2.useCache + " " + r2.idleTimeout + " " + r2.userAgent +
              " " + URLRequestDefaults.userAgent);
        trace("older request keeps its options: " + r.followRedirects + " " + r.useCache);
        URLRequestDefaults.userAgent = null;
        trace("defaults user agent back: " + (URLRequestDefaults.userAgent == ua));
        attempt("defaults idleTimeout -5", function():* { URLRequestDefaults.idleTimeout = -5; return URLRequestDefaults.idleTimeout; });
        attempt("setLoginCredentialsForHost", function():* { URLRequestDefaults.setLoginCredentialsForHost("h:81", "u", "p"); return "stored"; });
    }
}
}
