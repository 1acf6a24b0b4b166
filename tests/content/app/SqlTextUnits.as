package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
// Text reads back exactly as it was stored, code unit for code unit: U+FFFF,
// U+FFFE, a lone surrogate, a pair, an embedded NUL, a leading U+FEFF or
// U+FFFE (not taken for a byte-order mark), in a TEXT column and in a column
// of no type, and the engine holds the same UTF-16 units (hex() of the cell:
// the units' bytes, little-endian as the database's encoding is).
public class SqlTextUnits extends Sprite {
  private static function units(s:String):String {
    var out:Array = [];
    for (var i:int = 0; i < s.length; i++) out.push(s.charCodeAt(i).toString(16));
    return out.join(" ");
  }
  public function SqlTextUnits() {
    var db:SQLConnection = new SQLConnection();
    db.open(null);
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = "create table t (i INTEGER PRIMARY KEY, v TEXT, o)";
    s.execute();
    var texts:Array = ["x\uFFFFy", "\uFFFE", "a\uD800b", "\uDC00", "\uD83D\uDE00", "a\u0000b", "caf\u00e9", "",
                       "\uFEFFabc", "\uFFFEabc", "a\uFFFE", "\uFEFF"];
    s.text = "insert into t (v, o) values (:v, :v)";
    for each (var v:String in texts) {
      s.parameters[":v"] = v;
      s.execute();
    }
    s.clearParameters();
    s.text = "select v, o, hex(v) h from t order by i";
    s.execute();
    var rows:Array = s.getResult().data;
    for (var i:int = 0; i < texts.length; i++)
      trace(units(texts[i]) + ": " + (rows[i].v === texts[i] && rows[i].o === texts[i] ? "same" : "read " + units(rows[i].v) + " / " + units(rows[i].o)) + " " + rows[i].h);
    s.text = "select :p as p";
    s.parameters[":p"] = "\uFFFF\uD800";
    s.execute();
    trace("selected parameter: " + units(s.getResult().data[0].p));
  }
}
}
