package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;
import tevix.events.SQLEvent;
import tevix.filesystem.File;
// The connection's own operations: deanalyze empties the statistics and
// keeps their table (a database never analyzed has none: the engine's
// "no such table"), the page cache holds 2000 pages until set, attach and
// detach refuse what the engine refuses with its details.
public class SqlConnectionOps extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    s.execute();
    return s.getResult();
  }
  private function t(f:Function):String {
    try { f(); return "ok"; }
    catch (e:SQLError) { return "SQLError " + e.errorID + " " + e.operation + " " + e.detailID + " " + e.details + " [" + e.detailArguments + "]"; }
    return "";
  }
  public function SqlConnectionOps() {
    var folder:File = File.applicationStorageDirectory.resolvePath("ops");
    if (folder.exists) folder.deleteDirectory(true);
    folder.createDirectory();
    db = new SQLConnection();
    var heard:Array = [];
    for each (var type:String in ["analyze", "deanalyze", "compact", "attach", "detach"])
      db.addEventListener(type, function (e:SQLEvent):void { heard.push(e.type); });
    trace("closed cacheSize " + db.cacheSize);
    db.open(folder.resolvePath("main.db"));
    trace("cacheSize " + db.cacheSize);
    db.cacheSize = 500;
    trace("cacheSize set " + db.cacheSize);
    run("create table t (a INTEGER, b TEXT)");
    run("create index ix on t (a)");
    for (var i:int = 0; i < 20; i++) run("insert into t values (" + i + ", 'v" + i + "')");
    trace("deanalyze before analyze: " + t(function ():void { db.deanalyze(); }));
    trace("analyze: " + t(function ():void { db.analyze(); }) + ", statistics " + run("select count(*) n from sqlite_stat1").data[0].n);
    trace("analyze a table: " + t(function ():void { db.analyze("t"); }));
    trace("analyze a missing table: " + t(function ():void { db.analyze("nosuch"); }));
    trace("deanalyze: " + t(function ():void { db.deanalyze(); }) + ", statistics " + run("select count(*) n from sqlite_stat1").data[0].n);
    trace("compact: " + t(function ():void { db.compact(); }));
    trace("attach: " + t(function ():void { db.attach("other", folder.resolvePath("other.db")); }));
    trace("attach the same name: " + t(function ():void { db.attach("other", folder.resolvePath("third.db")); }));
    trace("attach as main: " + t(function ():void { db.attach("main", folder.resolvePath("fourth.db")); }));
    trace("attach in a missing folder: " + t(function ():void { db.attach("lost", folder.resolvePath("none/x.db")); }));
    trace("detach: " + t(function ():void { db.detach("other"); }));
    trace("detach an unknown name: " + t(function ():void { db.detach("zz"); }));
    trace("detach main: " + t(function ():void { db.detach("main"); }));
    trace("events: " + heard.join(","));
    db.close();
  }
}
}
