// qel: --frames 4
package {
import tevix.desktop.IFilePromise;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.media.MediaPromise;
import tevix.net.URLRequest;
import tevix.system.JPEGLoaderContext;
import tevix.system.LoaderContext;
import tevix.text.TextField;
import tevix.utils.ByteArray;
import tevix.utils.describeType;

// Loader's refusals in their order, the context defaults, loads from file
// promises, and the loader info's members.
public class LoaderMembers extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID);
    }
  }

  private static function someBytes():ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeUTFBytes("not a movie");
    b.position = 0;
    return b;
  }

  public function LoaderMembers() {
    var ld:Loader = new Loader();
    trace("-- refusals");
    row("load null", function():* { ld.load(null); return "loading"; });
    row("load with a digest", function():* {
      var r:URLRequest = new URLRequest("a.swf");
      r.digest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
      ld.load(r);
      return "loading";
    });
    row("load into a Loader", function():* { var c:LoaderContext = new LoaderContext(); c.requestedContentParent = new Loader(); ld.load(new URLRequest("a.swf"), c); return "loading"; });
    row("loadBytes null", function():* { ld.loadBytes(null); return "loading"; });
    row("loadFilePromise null", function():* { ld.loadFilePromise(null); return "loading"; });
    row("close with nothing loading", function():* { new Loader().close(); return "closed"; });
    for each (var name:String in ["addChild", "addChildAt", "removeChild", "removeChildAt", "setChildIndex"]) {
      (function(n:String):void {
        row(n, function():* { var f:Function = ld[n]; f.apply(ld, n == "removeChildAt" ? [0] : n == "addChildAt" || n == "setChildIndex" ? [new Sprite(), 0] : [new Sprite()]); return "ran"; });
      })(name);
    }
    row("uncaughtErrorEvents kept", function():* { return ld.uncaughtErrorEvents == ld.uncaughtErrorEvents; });

    trace("-- contexts");
    row("LoaderContext", function():* { var c:LoaderContext = new LoaderContext(); return [c.checkPolicyFile, c.applicationDomain, c.securityDomain, c.requestedContentParent, c.parameters, c.imageDecodingPolicy, c.allowCodeImport, c.allowLoadBytesCodeExecution].join(); });
    row("JPEGLoaderContext", function():* { var c:JPEGLoaderContext = new JPEGLoaderContext(); return c.deblockingFilter + " " + c.checkPolicyFile; });
    row("MediaPromise is a file promise", function():* { return describeType(MediaPromise).factory.implementsInterface.(@type == "tevix.desktop::IFilePromise").length(); });

    trace("-- loader info");
    var li:LoaderInfo = loaderInfo;
    row("root info", function():* { return [li.isURLInaccessible, li.loaderURL == li.url, li.sameDomain, li.contentType, li.loader, li.content == root].join(); });
    row("info of an idle loader", function():* { var i:LoaderInfo = new Loader().contentLoaderInfo; return [i.isURLInaccessible, i.url, i.bytesTotal, i.content].join(); });
    row("childSandboxBridge 5", function():* { li.childSandboxBridge = 5; return li.childSandboxBridge; });
    row("childSandboxBridge null", function():* { li.childSandboxBridge = null; return li.childSandboxBridge; });

    trace("-- text field");
    row("alwaysShowSelection", function():* { var t:TextField = new TextField(); var a:Boolean = t.alwaysShowSelection; t.alwaysShowSelection = true; return a + " " + t.alwaysShowSelection; });

    trace("-- promises");
    var none:Loader = new Loader();
    none.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("no stream: ioError " + e.errorID); });
    none.loadFilePromise(new Promise(null, false));
    var sync:Loader = new Loader();
    sync.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("synchronous: ioError " + e.errorID); });
    sync.loadFilePromise(new Promise(someBytes(), false));
    var later:Promise = new Promise(someBytes(), true);
    var async:Loader = new Loader();
    async.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("asynchronous: ioError " + e.errorID + " closed " + later.closed); });
    async.loadFilePromise(later);
    trace("asynchronous waits: closed " + later.closed);
    later.dispatchEvent(new Event(Event.COMPLETE));
    var failing:Promise = new Promise(someBytes(), true);
    var failed:Loader = new Loader();
    failed.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void { trace("failing promise: ioError " + e.errorID); });
    failed.loadFilePromise(failing);
    failing.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, "", 2038));
    var closing:Promise = new Promise(someBytes(), true);
    var closed:Loader = new Loader();
    closed.loadFilePromise(closing);
    closed.close();
    trace("close stops waiting: closed " + closing.closed);
  }
}
}

import tevix.desktop.IFilePromise;
import tevix.events.ErrorEvent;
import tevix.events.EventDispatcher;
import tevix.utils.ByteArray;
import tevix.utils.IDataInput;

class Promise extends EventDispatcher implements IFilePromise {
  private var m_data:ByteArray;
  private var m_async:Boolean;
  public var closed:Boolean = false;
  public function Promise(data:ByteArray, async:Boolean) { m_data = data; m_async = async; }
  public function get file():Object { return null; }
  public function get isAsync():Boolean { return m_async; }
  public function get relativePath():String { return "promised.swf"; }
  public function open():IDataInput { return m_data; }
  public function close():void { closed = true; }
  public function reportError(e:ErrorEvent):void {}
}
