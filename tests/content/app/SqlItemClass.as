package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
// A statement's rows are Objects until an item class is given: itemClass
// reads Object then, also after null is set. Rows of a class get its typed
// properties; a column the sealed class lacks is reported as an uncaught
// error and left out, the row and the rest kept.
public class SqlItemClass extends Sprite {
  public function SqlItemClass() {
    var db:SQLConnection = new SQLConnection();
    db.open(null);
    var s:SQLStatement = new SQLStatement();
    trace("default: " + (s.itemClass == Object) + " " + s.itemClass);
    s.itemClass = ItemRow;
    trace("set: " + (s.itemClass == ItemRow));
    s.itemClass = null;
    trace("null: " + (s.itemClass == Object));
    s.sqlConnection = db;
    s.text = "create table t (a INTEGER, b TEXT)";
    s.execute();
    s.text = "insert into t values (1, 'x'), (2, 'y')";
    s.execute();
    s.text = "select a, b, 7 as extra from t order by a";
    s.execute();
    var plain:Object = s.getResult().data[0];
    trace("plain: " + (plain.constructor == Object) + " " + plain.a + " " + plain.b + " " + plain.extra);
    s.itemClass = ItemRow;
    s.execute();
    for each (var r:Object in s.getResult().data) trace("row: " + (r is ItemRow) + " " + r.a + " " + r.b);
    s.itemClass = Object;
    s.execute();
    trace("Object again: " + (s.itemClass == Object) + " " + s.getResult().data[1].extra);
  }
}
}
class ItemRow { public var a:int; public var b:String; }
