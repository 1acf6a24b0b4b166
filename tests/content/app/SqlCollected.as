// qel: --frames 400
package {
import tevix.data.SQLConnection;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.filesystem.File;
import tevix.system.System;
import tevix.utils.Timer;
import tevix.events.TimerEvent;

// A connection that script no longer holds is closed once it is collected:
// a synchronous one commits its open transaction, an asynchronous one rolls
// it back; either way the file is free for the next connection.
public class SqlCollected extends Sprite {
  private var syncFile:File = File.applicationStorageDirectory.resolvePath("collected-sync.db");
  private var asyncFile:File = File.applicationStorageDirectory.resolvePath("collected-async.db");

  private static function run(c:SQLConnection, sql:String):String {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = c;
    s.text = sql;
    try {
      s.execute();
    } catch (e:SQLError) {
      return "error " + e.errorID;
    }
    var data:Array = s.getResult().data;
    return data == null ? "ok" : String(data[0].n);
  }

  public function SqlCollected() {
    leaveSync();
    leaveAsync();
    var t:Timer = new Timer(20);
    t.addEventListener(TimerEvent.TIMER, tick);
    t.start();
  }

  // Each left in a function of its own, so no frame still holds it.
  private function leaveSync():void {
    var c:SQLConnection = new SQLConnection();
    c.open(syncFile);
    run(c, "create table t (x integer)");
    c.begin();
    run(c, "insert into t values (1)");
  }
  // No listener or responder: the connection is driven from the timer
  // below, which lets it go once its insert has been reported.
  private var pending:SQLConnection;
  private var step:int = 0;
  private function leaveAsync():void {
    pending = new SQLConnection();
    pending.openAsync(asyncFile);
  }
  private function drive():void {
    if (step == 0 && pending.connected) {
      queue("create table t (x integer)");
      pending.begin();
      queue("insert into t values (1)");
      step = 1;
    } else if (step == 1 && pending.inTransaction && pending.totalChanges == 1) {
      pending = null;
      asyncReady = true;
      step = 2;
    }
  }
  private function queue(sql:String):void {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = pending;
    s.text = sql;
    s.execute();
  }

  private var tries:int = 0;
  private var syncDone:Boolean = false, asyncDone:Boolean = false;
  private var asyncReady:Boolean = false;
  private var reports:Object = {};

  // The collector decides when the connections go: try again each tick,
  // collecting first, until each file takes a write from a new connection.
  private function tick(e:TimerEvent):void {
    if (step < 2) {
      drive();
      return;
    }
    System.gc();
    tries++;
    if (!syncDone) syncDone = attempt(syncFile, "synchronous, left in a transaction");
    if (asyncReady && !asyncDone) asyncDone = attempt(asyncFile, "asynchronous, left in a transaction");
    if (syncDone && asyncDone) {
      Timer(e.target).stop();
      // The collector decides which goes first: report in a fixed order.
      trace(reports["synchronous, left in a transaction"]);
      trace(reports["asynchronous, left in a transaction"]);
    } else if (tries == 200) {
      Timer(e.target).stop();
      trace("still held: synchronous " + !syncDone + ", asynchronous " + !asyncDone);
    }
  }
  private function attempt(file:File, label:String):Boolean {
    var c:SQLConnection = new SQLConnection();
    c.open(file);
    var inserted:String = run(c, "insert into t values (2)");
    if (inserted != "ok") {
      c.close();
      return false;
    }
    reports[label] = label + ": rows " + run(c, "select count(*) as n from t");
    c.close();
    return true;
  }
}
}
