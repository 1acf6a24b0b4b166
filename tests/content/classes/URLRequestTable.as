// qel: --frames 5
package {
import tevix.display.Sprite;
import tevix.net.*;
import tevix.events.IOErrorEvent;
// URLRequest, URLRequestHeader, URLRequestMethod and URLRequestDefaults
// in application content: defaults, the method token and permission rules,
// the User-Agent header taken out of the list, digests, the option flags,
// the default user agent and the query a GET request's data makes.
public class URLRequestTable extends Sprite {
  public function URLRequestTable() {
    var r:URLRequest;
    var rows:Array = [
      ["defaults", function():* { r = new URLRequest(); return r.method + " " + r.data + " " + r.requestHeaders.length + " " + r.url + " " + r.contentType + " " + r.digest; }],
      ["url arg", function():* { return new URLRequest("a.txt").url; }],
      ["method PUT", function():* { r = new URLRequest(); r.method = "PUT"; return r.method; }],
      ["method blank", function():* { r = new URLRequest(); r.method = "G ET"; return r.method; }],
      ["method null", function():* { r = new URLRequest(); r.method = null; return r.method; }],
      ["method post", function():* { r = new URLRequest(); r.method = "post"; return r.method; }],
      ["method empty", function():* { r = new URLRequest(); r.method = ""; return r.method; }],
      ["method weird", function():* { r = new URLRequest(); r.method = "X^Y"; return r.method; }],
      ["method bracket", function():* { r = new URLRequest(); r.method = "A[B"; return r.method; }],
      ["UA header", function():* { r = new URLRequest(); r.requestHeaders = [new URLRequestHeader("User-Agent", "me"), new URLRequestHeader("X", "1")]; return r.requestHeaders.length + " " + r.requestHeaders[0].name + " " + r.userAgent; }],
      ["headers null", function():* { r = new URLRequest(); r.requestHeaders = null; return r.requestHeaders; }],
      ["digest 63", function():* { r = new URLRequest(); r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"; return r.digest; }],
      ["digest 64", function():* { r = new URLRequest(); r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"; return r.digest; }],
      ["digest bad", function():* { r = new URLRequest(); r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg"; return r.digest; }],
      ["digest null", function():* { r = new URLRequest(); r.digest = null; return r.digest; }],
      ["followRedirects", function():* { return new URLRequest().followRedirects; }],
      ["manageCookies", function():* { return new URLRequest().manageCookies; }],
      ["useCache", function():* { return new URLRequest().useCache; }],
      ["cacheResponse", function():* { return new URLRequest().cacheResponse; }],
      ["authenticate", function():* { return new URLRequest().authenticate; }],
      ["idleTimeout", function():* { return new URLRequest().idleTimeout; }],
      ["idleTimeout -1", function():* { r = new URLRequest(); r.idleTimeout = -1; return r.idleTimeout; }],
      ["idleTimeout 5", function():* { r = new URLRequest(); r.idleTimeout = 5; return r.idleTimeout; }],
      ["userAgent", function():* { return new URLRequest().userAgent; }],
      ["userAgent null", function():* { r = new URLRequest(); r.userAgent = "x"; r.userAgent = null; return r.userAgent; }],
      ["defaults UA", function():* { return URLRequestDefaults.userAgent; }],
      ["defaults UA set", function():* { URLRequestDefaults.userAgent = "mine"; var u:String = new URLRequest().userAgent; URLRequestDefaults.userAgent = null; return u + " / " + URLRequestDefaults.userAgent; }],
      ["defaults idle -1", function():* { URLRequestDefaults.idleTimeout = -1; return URLRequestDefaults.idleTimeout; }],
      ["defaults follow", function():* { URLRequestDefaults.followRedirects = false; var f:Boolean = new URLRequest().followRedirects; URLRequestDefaults.followRedirects = true; return f; }],
      ["creds", function():* { URLRequestDefaults.setLoginCredentialsForHost("h", "u", "p"); return "ok"; }],
      ["methods", function():* { return [URLRequestMethod.POST, URLRequestMethod.GET, URLRequestMethod.PUT, URLRequestMethod.DELETE, URLRequestMethod.HEAD, URLRequestMethod.OPTIONS].join(","); }],
      ["header defaults", function():* { var h:URLRequestHeader = new URLRequestHeader(); return "[" + h.name + "][" + h.value + "]"; }]
    ];
    for each (var c:Array in rows) {
      var out:String;
      try { out = String(c[1]()); } catch (e:Error) { out = "threw " + e.name + " " + e.errorID; }
      trace(c[0] + ": " + out);
    }
    // The data of a GET request joins the URL: after "?" unless it has one.
    get("nothere.txt?b=2", "a=1");
    get("nothere.txt", "a=1");
    get("nothere.txt", null);
  }
  private function get(url:String, data:Object):void {
    var r:URLRequest = new URLRequest(url);
    r.data = data;
    var l:URLLoader = new URLLoader();
    l.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("GET: " + e.text); });
    l.load(r);
  }
}
}
