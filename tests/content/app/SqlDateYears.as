package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
// A Date stored in a DATE column reads back as the same moment whatever its
// year: years below 100 are not taken for years of the 1900s, years before
// the common era keep their sign. Text dates of such years read as the
// engine's date parser gives them, as local time (the local time as UTC is
// the sqlite3 shell's (julianday(text) - 2440587.5) * 86400000).
public class SqlDateYears extends Sprite {
  private var db:SQLConnection;
  private function run(sql:String, params:Object = null):SQLResult {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    s.execute();
    return s.getResult();
  }
  public function SqlDateYears() {
    db = new SQLConnection();
    db.open(null);
    run("create table t (i INTEGER PRIMARY KEY, d DATE)");
    var dates:Array = [];
    for each (var y:int in [2011, 1600, 100, 99, 50, 1, 0, -44, -4713]) {
      var d:Date = new Date(2000, 2, 15, 12, 30, 45, 250);
      d.fullYear = y;
      dates.push(d);
    }
    for (var i:int = 0; i < dates.length; i++)
      run("insert into t values (:i, :d)", {":i": i, ":d": dates[i]});
    var rows:Array = run("select d from t order by i").data;
    for (i = 0; i < dates.length; i++) {
      var back:Date = rows[i].d;
      trace(dates[i].fullYear + ": " + (back.time == dates[i].time ? "same" : "was " + dates[i].time + " reads " + back.time) +
            " year " + back.fullYear + " month " + back.month + " date " + back.date + " " + back.hours + ":" + back.minutes + ":" +
            back.seconds + "." + back.milliseconds);
    }
    run("create table s (i INTEGER PRIMARY KEY, d DATE)");
    var texts:Array = ["0050-06-15 12:30:00", "-0044-03-15 00:00:00", "0001-01-01 00:00:00"];
    for (i = 0; i < texts.length; i++) run("insert into s values (:i, :t)", {":i": i, ":t": texts[i]});
    rows = run("select d from s order by i").data;
    for (i = 0; i < texts.length; i++) {
      back = rows[i].d;
      trace(texts[i] + " reads year " + back.fullYear + " month " + back.month + " date " + back.date + " " + back.hours + ":" +
            back.minutes + " at " + (back.time - back.timezoneOffset * 60000));
    }
  }
}
}
