// qel: --frames 2
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.utils.ByteArray;

// Databases shared with the sqlite3 shell: a file the shell wrote (when the
// run finds one) is read with its declared types, and the layer writes one
// whose rows and storage types the shell then reads.
public class SqlShell extends Sprite {
  private function exec(c:SQLConnection, sql:String, params:Object = null):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult().data;
  }

  public function SqlShell() {
    var store:File = File.applicationStorageDirectory;
    var shell:File = store.resolvePath("shell.db");
    var c:SQLConnection = new SQLConnection();
    if (shell.exists) {
      c.open(shell, "read");
      for each (var row:Object in exec(c, "select * from s order by i")) {
        var cells:Array = [];
        for each (var name:String in ["i", "t", "r", "b", "d", "n", "x"]) {
          var v:* = row[name];
          cells.push(name + "=" + (v is Date ? "Date " + (v as Date).fullYear + "-" + ((v as Date).month + 1) + "-" + (v as Date).date : v) + ":" + typeof v);
        }
        trace("shell row: " + cells.join(" "));
      }
      // A column whose declared type the stock engine reads as TEXT and this
      // system as XML ("TEXTXML"), in a file made where the XML affinity was
      // applied: numbers stay numbers, the markup reads as XML.
      var typed:Array = [];
      for each (var m:Object in exec(c, "select w from m order by k"))
        typed.push((m.w is XML ? "XML " + (m.w as XML).toXMLString() : String(m.w)) + ":" + typeof m.w);
      trace("TEXTXML cells: " + typed.join(" "));
      c.close();
    }
    c.open(store.resolvePath("layer.db"));
    exec(c, "create table l (i integer, t text, r real, n numeric, b boolean, o object, z)");
    exec(c, "insert into l values (:i, :t, :r, :n, :b, :o, :z)", {":i": 42, ":t": "caf\u00e9", ":r": 0.125, ":n": 7, ":b": true, ":o": {k: "v"}, ":z": null});
    exec(c, "insert into l values (?, ?, ?, ?, ?, ?, ?)", {0: -5, 1: "", 2: 1e300, 3: 2.5, 4: false, 5: [1, 2, 3], 6: "plain"});
    trace("layer rows: " + exec(c, "select count(*) as c from l")[0].c);
    // Keys declared INT and UINT are the row id in the file the shell reads.
    exec(c, "create table k (id INT PRIMARY KEY, v)");
    exec(c, "create table u (id uint, v, primary key (id))");
    exec(c, "insert into k (v) values ('first')");
    exec(c, "insert into k values (7, 'seventh')");
    exec(c, "insert into u (v) values ('only')");
    // A BYTEARRAY column holds one AMF3 ByteArray: a raw blob gets the header.
    exec(c, "create table y (a bytearray)");
    var three:ByteArray = new ByteArray();
    three.writeByte(1);
    three.writeByte(2);
    three.writeByte(3);
    exec(c, "insert into y values (:a)", {":a": three});
    exec(c, "insert into y values (x'0102')");
    c.close();
  }
}
}
