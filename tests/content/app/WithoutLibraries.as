package {
import tevix.data.EncryptedLocalStore;
import tevix.data.SQLConnection;
import tevix.display.BitmapData;
import tevix.display.JPEGXREncoderOptions;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.globalization.Collator;
import tevix.globalization.CurrencyFormatter;
import tevix.globalization.DateTimeFormatter;
import tevix.globalization.LocaleID;
import tevix.globalization.NumberFormatter;
import tevix.globalization.StringTools;
import tevix.utils.ByteArray;

// What content sees when the system libraries opened at first use and the
// locale engine's module are missing: qel runs from a folder without
// libqel_icu.so, with stand-ins for SQLite and jxrlib that lack their
// entries. The encrypted local store does not need SQLite; a database
// fails to open; JPEG XR encoding fails; every globalization class fails
// as one the platform could not make.
public class WithoutLibraries extends Sprite {
  public function WithoutLibraries() {
    var b:ByteArray = new ByteArray();
    b.writeUTFBytes("kept");
    try {
      EncryptedLocalStore.setItem("k", b);
      var back:ByteArray = EncryptedLocalStore.getItem("k");
      trace("store", back ? back.readUTFBytes(back.length) : null);
      EncryptedLocalStore.removeItem("k");
      trace("removed", EncryptedLocalStore.getItem("k"));
    } catch (e:Error) { trace("store", e.errorID); }

    var db:SQLConnection = new SQLConnection();
    try {
      db.open(File.applicationStorageDirectory.resolvePath("w.db"));
      trace("open", db.connected);
    } catch (e:Error) { trace("open", e.errorID, e.message, Object(e).details); }
    try {
      db.open(null);
      trace("open memory", db.connected);
    } catch (e:Error) { trace("open memory", e.errorID); }

    var d:BitmapData = new BitmapData(4, 4, false, 0xff0000);
    try { trace("jpeg xr", d.encode(d.rect, new JPEGXREncoderOptions()).length); } catch (e:Error) { trace("jpeg xr", e.errorID); }

    var id:LocaleID = new LocaleID("fr-FR");
    trace("locale", id.lastOperationStatus, "[" + id.name + "]", "[" + id.getLanguage() + "]", id.isRightToLeft());
    trace("available", Collator.getAvailableLocaleIDNames().length);
    var kinds:Array = [Collator, StringTools, NumberFormatter, CurrencyFormatter, DateTimeFormatter];
    for each (var k:Class in kinds) {
      try { trace("made", new k("en-US")); } catch (e:Error) { trace("not made", e.errorID); }
    }
  }
}
}
