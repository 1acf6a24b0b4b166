// qel: --frames 2
// namespace: 3.4
package {
import tevix.data.EncryptedLocalStore;
import tevix.display.Sprite;
import tevix.utils.ByteArray;

// EncryptedLocalStore across runs: the first run stores items (one set
// twice), a later run reads them back, removes one and resets the rest; a
// damaged store file is refused and reset clears it.
public class LocalStore extends Sprite {
  private static function bytes(s:String):ByteArray {
    var b:ByteArray = new ByteArray();
    b.writeUTFBytes(s);
    return b;
  }
  private static function text(b:ByteArray):String { return b == null ? "null" : b.readUTFBytes(b.length); }
  private function tryIt(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function LocalStore() {
    trace("supported: " + EncryptedLocalStore.isSupported);
    var first:ByteArray;
    try {
      first = EncryptedLocalStore.getItem("password");
    } catch (e:Error) {
      trace("damaged store: " + e.name + " " + e.errorID);
      EncryptedLocalStore.reset();
      trace("after reset: " + text(EncryptedLocalStore.getItem("password")));
      return;
    }
    if (first == null) {
      EncryptedLocalStore.setItem("password", bytes("first-secret-value"));
      EncryptedLocalStore.setItem("password", bytes("hunter2-secret-value"));
      EncryptedLocalStore.setItem("token", bytes("token-secret-value"));
      EncryptedLocalStore.setItem("caf\u00e9 name", bytes("third-secret-value"));
      trace("stored: " + text(EncryptedLocalStore.getItem("password")));
      tryIt("missing", function ():* { return EncryptedLocalStore.getItem("nothing"); });
      tryIt("null name", function ():void { EncryptedLocalStore.setItem(null, bytes("x")); });
      tryIt("empty name", function ():void { EncryptedLocalStore.getItem(""); });
      tryIt("null data", function ():void { EncryptedLocalStore.setItem("x", null); });
      tryIt("remove missing", function ():void { EncryptedLocalStore.removeItem("nothing"); });
      return;
    }
    trace("after restart: " + text(first) + " " + text(EncryptedLocalStore.getItem("token")) + " " + text(EncryptedLocalStore.getItem("caf\u00e9 name")));
    EncryptedLocalStore.removeItem("token");
    trace("removed: " + text(EncryptedLocalStore.getItem("token")) + " " + text(EncryptedLocalStore.getItem("password")));
    EncryptedLocalStore.reset();
    trace("after reset: " + text(EncryptedLocalStore.getItem("password")) + " " + text(EncryptedLocalStore.getItem("caf\u00e9 name")));
  }
}
}
