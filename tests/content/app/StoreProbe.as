package {
import tevix.data.EncryptedLocalStore;
import tevix.errors.IllegalOperationError;
import tevix.utils.ByteArray;

// What EncryptedLocalStore does for the API version the movie runs with:
// isSupported, then each member once, a stored item read back, and the
// script's own argument checks (made whether or not the store is there).
public class StoreProbe {
  private static function run(label:String, f:Function):void {
    try {
      var r:* = f();
      trace(label + ": " + (r === undefined ? "ok" : r));
    } catch (e:Error) {
      trace(label + ": " + (e is IllegalOperationError ? "IllegalOperationError " : e is ArgumentError ? "ArgumentError " : "Error ") + e.errorID);
    }
  }
  private static function text(b:ByteArray):String { return b == null ? "null" : b.readUTFBytes(b.length); }
  public static function probe():void {
    trace("isSupported: " + EncryptedLocalStore.isSupported);
    var data:ByteArray = new ByteArray();
    data.writeUTFBytes("probe-value");
    run("setItem", function ():void { EncryptedLocalStore.setItem("probe", data); });
    run("setItem strongly bound", function ():void { EncryptedLocalStore.setItem("bound", data, true); });
    run("getItem", function ():* { return text(EncryptedLocalStore.getItem("probe")); });
    run("getItem missing", function ():* { return text(EncryptedLocalStore.getItem("missing")); });
    run("removeItem", function ():void { EncryptedLocalStore.removeItem("probe"); });
    run("getItem removed", function ():* { return text(EncryptedLocalStore.getItem("probe")); });
    run("getItem bound", function ():* { return text(EncryptedLocalStore.getItem("bound")); });
    run("reset", function ():void { EncryptedLocalStore.reset(); });
    run("getItem after reset", function ():* { return text(EncryptedLocalStore.getItem("bound")); });
    run("setItem null name", function ():void { EncryptedLocalStore.setItem(null, data); });
    run("setItem null data", function ():void { EncryptedLocalStore.setItem("x", null); });
    run("getItem empty name", function ():* { return EncryptedLocalStore.getItem(""); });
  }
}
}
