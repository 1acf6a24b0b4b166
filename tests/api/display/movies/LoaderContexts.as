// The root movie's loader info, and LoaderContext: its defaults, the checks
// of load and loadBytes with their errors in order, code loaded into the
// running code's own domain, the context's parameters and the requested
// parent of the content. "child.swf" in the working folder is LoaderChild.
package {
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.ImageDecodingPolicy;
import tevix.system.JPEGLoaderContext;
import tevix.system.LoaderContext;
import tevix.system.SecurityDomain;
import tevix.utils.ByteArray;

public class LoaderContexts extends Sprite {
    private var childBytes:ByteArray;

    public function LoaderContexts() {
        var i:LoaderInfo = loaderInfo;
        var name:String = i.url.substring(i.url.lastIndexOf("/") + 1);
        trace("root: url " + i.url.substring(0, 8) + ".../" + name + ", loaderURL same " + (i.loaderURL == i.url));
        trace("root: bytes " + (i.bytesLoaded == i.bytesTotal && i.bytesTotal > 0) + ", swf " + i.swfVersion + ", as " +
              i.actionScriptVersion + ", rate " + i.frameRate + ", size " + i.width + "x" + i.height + ", type " + i.contentType);
        var p:Object = i.parameters;
        var n:int = 0;
        for (var k:String in p) n++;
        p.added = "x";
        trace("root: parameters " + n + ", a fresh copy " + (i.parameters.added === undefined) + ", domain " +
              (i.applicationDomain == ApplicationDomain.currentDomain) + ", loader " + i.loader);
        var c:LoaderContext = new LoaderContext();
        trace("context: " + c.checkPolicyFile + " " + c.applicationDomain + " " + c.securityDomain + " " +
              c.requestedContentParent + " " + c.parameters + " " + c.imageDecodingPolicy + " " +
              (c.allowCodeImport == c.allowLoadBytesCodeExecution));
        var j:JPEGLoaderContext = new JPEGLoaderContext(0.5, true);
        trace("jpeg context: " + j.deblockingFilter + " " + j.checkPolicyFile + " " + (j is LoaderContext));
        var fresh:ApplicationDomain = new ApplicationDomain();
        trace("fresh domain: " + fresh.getDefinition("LoaderContexts") + " " + fresh.hasDefinition("LoaderContexts") +
              " " + fresh.hasDefinition(null));
        errors();
        addEventListener(Event.ENTER_FRAME, later);
    }

    private function later(e:Event):void {
        removeEventListener(Event.ENTER_FRAME, later);
        trace("root: content is the document " + (loaderInfo.content == this));
        var u:URLLoader = new URLLoader();
        u.dataFormat = URLLoaderDataFormat.BINARY;
        u.addEventListener(Event.COMPLETE, function (e:Event):void {
            childBytes = u.data;
            intoCurrentDomain();
        });
        u.load(new URLRequest("child.swf"));
    }

    private function attempt(name:String, f:Function):void {
        try {
            f();
            trace(name + ": no error");
        } catch (e:Error) {
            trace(name + ": " + e.errorID + " " + (e is ArgumentError ? "ArgumentError" : e is TypeError ? "TypeError" :
                  e is SecurityError ? "SecurityError" : String(e).split(":")[0]));
        }
    }

    private function context(f:Function):LoaderContext {
        var c:LoaderContext = new LoaderContext();
        f(c);
        return c;
    }

    private function errors():void {
        var l:Loader = new Loader();
        var b:ByteArray = new ByteArray();
        b.writeUTFBytes("bytes");
        var r:URLRequest = new URLRequest("child.swf");
        attempt("load, policy null", function ():void { l.load(null, context(function (c:LoaderContext):void { c.imageDecodingPolicy = null; })); });
        attempt("load, policy other", function ():void { l.load(r, context(function (c:LoaderContext):void { c.imageDecodingPolicy = "later"; })); });
        attempt("load, security domain", function ():void { l.load(r, context(function (c:LoaderContext):void { c.securityDomain = SecurityDomain.currentDomain; })); });
        attempt("load, parent a loader", function ():void { l.load(r, context(function (c:LoaderContext):void { c.requestedContentParent = new Loader(); })); });
        attempt("load, numeric parameter", function ():void { l.load(r, context(function (c:LoaderContext):void { c.parameters = {n: 1}; })); });
        attempt("loadBytes, security domain and policy file", function ():void {
            l.loadBytes(b, context(function (c:LoaderContext):void { c.securityDomain = SecurityDomain.currentDomain; c.checkPolicyFile = true; }));
        });
        attempt("loadBytes, policy file", function ():void { l.loadBytes(b, context(function (c:LoaderContext):void { c.checkPolicyFile = true; })); });
        attempt("loadBytes, policy other", function ():void { l.loadBytes(b, context(function (c:LoaderContext):void { c.imageDecodingPolicy = "x"; })); });
        attempt("loadBytes, policy null", function ():void { l.loadBytes(b, context(function (c:LoaderContext):void { c.imageDecodingPolicy = null; })); });
        l.close();
        var given:LoaderContext = new LoaderContext();
        attempt("loadBytes, context filled in", function ():void { l.loadBytes(b, given); l.close(); });
        trace("filled in: domain's parent is the current one " + (given.applicationDomain.parentDomain == ApplicationDomain.currentDomain));
    }

    // The child's classes land in the running code's own domain.
    private function intoCurrentDomain():void {
        var l:Loader = new Loader();
        var c:LoaderContext = new LoaderContext(false, ApplicationDomain.currentDomain);
        c.parameters = {mode: "same", other: "two"};
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            var i:LoaderInfo = l.contentLoaderInfo;
            trace("same domain: class seen here " + ApplicationDomain.currentDomain.hasDefinition("LoaderChild") +
                  ", info's domain " + (i.applicationDomain == ApplicationDomain.currentDomain) +
                  ", parameters " + i.parameters.mode + " " + i.parameters.other + ", loaderURL " + (i.loaderURL == loaderInfo.url) +
                  ", url " + (i.url == loaderInfo.url));
            intoParent();
        });
        l.loadBytes(childBytes, c);
    }

    // The content goes under the requested parent, not the loader.
    private function intoParent():void {
        var l:Loader = new Loader();
        var holder:Sprite = new Sprite();
        addChild(holder);
        var c:LoaderContext = new LoaderContext();
        c.requestedContentParent = holder;
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("requested parent: content under it " + (l.content.parent == holder) + ", loader children " + l.numChildren +
                  ", its loader info the loader's " + (l.content.loaderInfo == l.contentLoaderInfo) +
                  ", its own root " + (l.content.root == l.content) + ", holder's info the root's " + (holder.loaderInfo == loaderInfo));
            bridges(l.contentLoaderInfo);
            many(70);
        });
        l.loadBytes(childBytes, c);
    }

    // Both sides of a load share this sandbox: a bridge reads back as the
    // object exposed; a value that is no object is refused.
    private function bridges(i:LoaderInfo):void {
        var api:Object = {greet: function ():String { return "hello over the bridge"; }};
        attempt("bridge, a number", function ():void { i.parentSandboxBridge = 5; });
        attempt("bridge, a string", function ():void { i.childSandboxBridge = "api"; });
        i.parentSandboxBridge = api;
        i.childSandboxBridge = api.greet;
        trace("bridges: parent " + (i.parentSandboxBridge == api) + " " + i.parentSandboxBridge.greet() + ", child a function " +
              (i.childSandboxBridge is Function));
        i.parentSandboxBridge = undefined;
        i.childSandboxBridge = null;
        trace("bridges cleared: " + i.parentSandboxBridge + " " + i.childSandboxBridge);
        // Without a debugging session nothing is told, whatever the argument.
        trace("by definition: " + LoaderInfo.getLoaderInfoByDefinition(this) + " " +
              LoaderInfo.getLoaderInfoByDefinition(i.content) + " " + LoaderInfo.getLoaderInfoByDefinition(5));
    }

    // Loads one after another, each into a domain of its own.
    private function many(left:int):void {
        if (left == 0) {
            trace("many: all loaded");
            trace("contexts: done");
            return;
        }
        var l:Loader = new Loader();
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            l.unloadAndStop();
            many(left - 1);
        });
        l.contentLoaderInfo.addEventListener("ioError", function (e:Event):void { trace("many: failed with " + left + " left"); });
        l.loadBytes(childBytes);
    }
}
}
