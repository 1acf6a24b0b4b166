// qel: --frames 2
// swf-version: 9
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.filesystem.File;

// Content of SWF 9 closing a connection inside a transaction keeps its
// work (committed); later content's close rolls it back (SqlBasics).
public class SqlCloseOld extends Sprite {
  private var db:SQLConnection;
  private function exec(sql:String):Array {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
    return s.getResult().data;
  }

  public function SqlCloseOld() {
    var file:File = File.applicationStorageDirectory.resolvePath("old.db");
    db = new SQLConnection();
    db.open(file);
    exec("create table t (a integer)");
    db.begin();
    exec("insert into t values (1)");
    trace("in a transaction: " + db.inTransaction);
    db.close();
    db.open(file);
    trace("rows after the close: " + exec("select count(*) as n from t")[0].n);
    db.close();
  }
}
}
