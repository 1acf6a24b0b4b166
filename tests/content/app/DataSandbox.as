// qel: --frames 6
// namespace: 3.4
package {
import tevix.data.EncryptedLocalStore;
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.net.URLRequest;
import tevix.system.ApplicationDomain;
import tevix.system.LoaderContext;
import tevix.system.Security;
import tevix.utils.ByteArray;

// The database and the encrypted local store are the application's: a
// movie the application loads from outside its folder (this movie again,
// in the local sandbox) can neither make SQL objects nor read, write,
// remove or reset the application's stored items.
public class DataSandbox extends Sprite {
  private static function row(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "done" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID + " " + e.message);
    }
  }

  public function DataSandbox() {
    if (Security.sandboxType != Security.APPLICATION) {
      trace("loaded movie in the " + Security.sandboxType + " sandbox");
      row("new SQLConnection", function ():* { return new SQLConnection(); });
      row("new SQLStatement", function ():* { return new SQLStatement(); });
      var bytes:ByteArray = new ByteArray();
      bytes.writeUTFBytes("stolen");
      row("getItem", function ():* { var b:ByteArray = EncryptedLocalStore.getItem("secret"); return b == null ? null : b.readUTFBytes(b.length); });
      row("setItem", function ():* { EncryptedLocalStore.setItem("secret", bytes); return "done"; });
      row("removeItem", function ():* { EncryptedLocalStore.removeItem("secret"); return "done"; });
      row("reset", function ():* { EncryptedLocalStore.reset(); return "done"; });
      return;
    }
    var item:ByteArray = new ByteArray();
    item.writeUTFBytes("the application's");
    EncryptedLocalStore.setItem("secret", item);
    var copy:File = File.createTempDirectory().resolvePath("DataSandbox.swf");
    File.applicationDirectory.resolvePath(loaderInfo.url.split("/").pop()).copyTo(copy);
    var loader:Loader = new Loader();
    loader.contentLoaderInfo.addEventListener("complete", function (e:*):void {
      var b:ByteArray = EncryptedLocalStore.getItem("secret");
      trace("the application's item afterwards: " + (b == null ? null : b.readUTFBytes(b.length)));
    });
    loader.load(new URLRequest("file://" + copy.nativePath), new LoaderContext(false, new ApplicationDomain()));
  }
}
}
