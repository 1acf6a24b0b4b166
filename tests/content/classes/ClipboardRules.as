// qel: --frames 12 --input @DIR@/clipboard-keys.txt
package {
import tevix.desktop.Clipboard;
import tevix.desktop.ClipboardFormats;
import tevix.desktop.ClipboardTransferMode;
import tevix.desktop.NativeApplication;
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.KeyboardEvent;
import tevix.filesystem.File;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.system.Security;

// Clipboards from script: a private one keeps text (the other formats are
// taken and read back empty), custom formats by transfer mode, the format
// checks (file lists of Files only, a disposed bitmap 2015), deferred
// handlers run on every read; the general clipboard from local content
// (this movie loaded again from a file URL): written only while the user
// acts (2191 otherwise), never read (2179), and the application reads what
// it wrote.
public class ClipboardRules extends Sprite {
  private function row(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + Object(e).constructor + " " + e.errorID + (e.errorID == 0 ? " " + e.message : ""));
    }
  }

  public function ClipboardRules() {
    if (Security.sandboxType != Security.APPLICATION) {
      local();
      return;
    }
    var c:Clipboard = new Clipboard();
    row("text", function():* { c.setData(ClipboardFormats.TEXT_FORMAT, "abc"); return c.getData("qel:text") + " " + c.formats; });
    row("html", function():* { return c.setData(ClipboardFormats.HTML_FORMAT, "<b>b</b>") + " " + c.getData("qel:html") + " " + c.hasFormat("qel:html"); });
    row("unmapped system format", function():* { return c.setData("qel:other", "x"); });
    var o:Object = {a: 1};
    row("custom", function():* { return c.setData("custom", o, false); });
    for each (var mode:String in [ClipboardTransferMode.ORIGINAL_PREFERRED, ClipboardTransferMode.ORIGINAL_ONLY,
                                  ClipboardTransferMode.CLONE_PREFERRED, ClipboardTransferMode.CLONE_ONLY, "sideways"]) {
      (function(m:String):void { row("custom " + m, function():* { return c.getData("custom", m); }); })(mode);
    }
    row("null format", function():* { return c.setData(null, "x"); });
    row("null data", function():* { return c.setData("qel:text", null); });
    row("file list of numbers", function():* { return c.setData(ClipboardFormats.FILE_LIST_FORMAT, [1, 2]); });
    row("file list of files", function():* { return c.setData(ClipboardFormats.FILE_LIST_FORMAT, [File.applicationDirectory]); });
    var gone:BitmapData = new BitmapData(2, 2);
    gone.dispose();
    row("disposed bitmap", function():* { return c.setData(ClipboardFormats.BITMAP_FORMAT, gone); });
    var reads:int = 0;
    row("deferred", function():* { c.setDataHandler("qel:text", function():String { return "read " + (++reads); }); return c.getData("qel:text") + ", " + c.getData("qel:text"); });
    row("deferred throws", function():* { c.setDataHandler("qel:text", function():String { throw new Error("no"); }); return c.getData("qel:text"); });
    row("clear", function():* { c.clear(); return c.getData("qel:text"); });

    // The key press in the local movie stays in its sandbox on its way up;
    // the application object hears every key.
    NativeApplication.nativeApplication.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
      trace("application reads " + Clipboard.generalClipboard.getData("qel:text"));
      trace("done");
    });
    var self:File = File.applicationDirectory.resolvePath(loaderInfo.url.split("/").pop());
    var loader:Loader = new Loader();
    addChild(loader);
    loader.load(new URLRequest("file://" + self.nativePath), new LoaderContext(false, new ApplicationDomain()));
  }

  private function local():void {
    addEventListener(Event.ADDED_TO_STAGE, function(e:Event):void {
      stage.focus = e.target as Sprite;
      var g:Clipboard = Clipboard.generalClipboard;
      row("local (" + Security.sandboxType + ") writes", function():* { return g.setData("qel:text", "local"); });
      row("local reads", function():* { return g.getData("qel:text"); });
    });
    addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {
      var g:Clipboard = Clipboard.generalClipboard;
      row("local writes in a key press", function():* { return g.setData("qel:text", "from the key press"); });
      row("local reads in a key press", function():* { return g.getData("qel:text"); });
    });
  }
}
}
