// qel: --frames 60
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.events.SQLErrorEvent;
import tevix.events.SQLEvent;

// A cancel finds the operations made earlier in the same turn of script not
// started, in every run: each of them aborts and none of them wrote
// anything; what was made in an earlier turn and has reported stays done.
public class SqlCancelTurn extends Sprite {
  private var db:SQLConnection;
  private var log:Array = [];

  private function queue(sql:String, tag:String):SQLStatement {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      var data:Array = s.getResult().data;
      log.push(tag + " ok" + (data ? " " + data[0].n : ""));
    });
    s.addEventListener(SQLErrorEvent.ERROR, function (e:SQLErrorEvent):void { log.push(tag + " " + e.errorID); });
    s.execute();
    return s;
  }

  public function SqlCancelTurn() {
    db = new SQLConnection();
    for each (var type:String in ["begin", "cancel", "rollback"])
      db.addEventListener(type, function (e:SQLEvent):void { log.push(e.type); });
    db.addEventListener(SQLEvent.OPEN, function (e:SQLEvent):void {
      queue("create table t (x integer)", "create");
      queue("insert into t values (1)", "earlier turn").addEventListener(SQLEvent.RESULT, sameTurn);
    });
    db.openAsync();
  }

  private function sameTurn(e:SQLEvent):void {
    // Outside a transaction and inside one, then cancel at once.
    queue("insert into t values (2)", "insert");
    queue("update t set x = x + 10", "update");
    db.cancel();
    db.begin();
    queue("insert into t values (3)", "in transaction");
    db.cancel();
    queue("select count(*) as n from t where x = 1", "rows as the earlier turn left them").addEventListener(SQLEvent.RESULT, function (e:SQLEvent):void {
      trace(log.join(", "));
      trace("in transaction: " + db.inTransaction);
      db.close();
    });
  }
}
}
