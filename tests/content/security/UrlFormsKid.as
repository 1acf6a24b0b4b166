package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.SecurityErrorEvent;
import tevix.net.URLRequest;

// Remote content: loads copies of itself by relative and prefixed URLs; each
// copy reports the URL it got (its port written as P). The URL is kept as
// written: "." segments and the letter case stay (an IP host is written in
// its canonical form, after a scheme in lower case), leading "../"
// steps are consumed (never above the root), a query alone replaces the
// query, "jar:" prefixes are dropped; a parent step left inside the URL is
// refused.
public class UrlFormsKid extends Sprite {
  private var forms:Array;

  public function UrlFormsKid() {
    var url:String = loaderInfo.url;
    var port:String = url.replace(/^.*:(\d+)\/.*$/, "$1");
    var shown:String = url.split(":" + port + "/").join(":P/");
    if (url.indexOf("child=") >= 0) {
      trace("child: " + shown);
      return;
    }
    trace("kid: " + shown);
    forms = ["./UrlFormsKid.swf?child=dot", "?child=query", "../../UrlFormsKid.swf?child=up",
             "jar:jar:http://127.0.0.1:" + port + "/UrlFormsKid.swf?child=jar",
             "HTTP://127.0.0.1:" + port + "/UrlFormsKid.swf?child=ip",
             "http://127.000.00.001:" + port + "/UrlFormsKid.swf?child=zeros",
             "sub/../UrlFormsKid.swf?child=mid", "sub/%2e%2E/UrlFormsKid.swf?child=escaped"];
    next();
  }

  private function next():void {
    if (forms.length == 0) {
      trace("done");
      return;
    }
    var form:String = forms.shift();
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { next(); });
    loader.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("kid: " + form + ": ioError " + e.errorID);
      next();
    });
    loader.contentLoaderInfo.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(e:SecurityErrorEvent):void {
      trace("kid: " + form + ": securityError " + e.errorID);
      next();
    });
    loader.load(new URLRequest(form));
  }
}
}
