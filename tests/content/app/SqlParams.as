package {
import tevix.data.SQLConnection;
import tevix.data.SQLResult;
import tevix.data.SQLStatement;
import tevix.display.Sprite;
import tevix.errors.SQLError;

// Statement parameters and result rows both ways: values that are all
// primitives are read without the script's collection, a statement with an
// object among its values (here a Date) takes the script's; each value must
// be stored alike by both. Rows come back as plain Objects or, with an item
// class, as the class's instances; each column must read alike in both.
public class SqlParams extends Sprite {
  private var db:SQLConnection = new SQLConnection();

  private function statement(sql:String, params:Object):SQLStatement {
    var s:SQLStatement = new SQLStatement();
    s.sqlConnection = db;
    s.text = sql;
    for (var k:String in params) s.parameters[k] = params[k];
    return s;
  }
  private function run(sql:String, params:Object = null, itemClass:Class = null):SQLResult {
    var s:SQLStatement = statement(sql, params);
    s.itemClass = itemClass;
    s.execute();
    return s.getResult();
  }
  private function stored(id:int):String {
    var row:Object = run("select typeof(u) || ' ' || quote(u) as v from t where id = " + id).data[0];
    return row.v;
  }
  private function attempt(sql:String, params:Object):String {
    try {
      run(sql, params);
      return "ok";
    } catch (e:SQLError) {
      return e.errorID + " " + e.detailID + " " + e.details +
             (e.detailArguments.length > 0 ? " (arguments " + e.detailArguments.join(", ") + ")" : "");
    }
    return "";
  }
  private function describe(v:*):String {
    if (v is Number && v == 0 && 1 / v < 0) return "Number -0";
    return (v === null ? "null" : v is Boolean ? "Boolean" : v is Number ? "Number" : v is String ? "String" : typeof v) +
           " " + v;
  }

  public function SqlParams() {
    db.open(null);
    run("create table t (id integer primary key, u, d date)");
    var when:Date = new Date(2001, 2, 4, 5, 6, 7, 8);
    var values:Array = [0, 1, -1, 2147483647, -2147483648, 2147483648, -2147483649, 4294967296, 1.5, -0.0, NaN,
                        Infinity, -Infinity, 1e300, 5e-324, true, false, null, undefined, "", "text", "12",
                        "caf\u00e9 \u4e2d"];
    var id:int = 0;
    for (var i:int = 0; i < values.length; i++) {
      run("insert into t (id, u) values (:id, :u)", {":id": ++id, ":u": values[i]});
      var plain:String = stored(id);
      run("insert into t (id, u, d) values (:id, :u, :d)", {":id": ++id, ":u": values[i], ":d": when});
      var scripted:String = stored(id);
      trace(describe(values[i]) + ": " + plain + (plain == scripted ? "" : " but with a date " + scripted));
    }

    // Names and positions: an int's own text is a position, anything else
    // a name, whichever way the values are read.
    var keys:Array = [{"0": "a", "1": "b"}, {"1": "b", "0": "a"}, {"01": "a", "1": "b"}, {" 0": "a", "1": "b"},
                      {"-0": "a", "1": "b"}, {"0": "a", "1": "b", "2": "c"}, {"0": "a", "-1": "b"},
                      {"4294967296": "a", "1": "b"}];
    for (var k:int = 0; k < keys.length; k++) {
      var p:Object = keys[k], withDate:Object = {}, shown:Array = [];
      for (var key:String in p) {
        withDate[key] = p[key] == "a" ? when : p[key];
        shown.push(key);
      }
      shown.sort();
      var a:String = attempt("insert into t (u) values (? || ?)", p);
      var b:String = attempt("insert into t (u) values (? || ?)", withDate);
      trace("keys [" + shown + "]: " + a + (a == b ? "" : " but with a date " + b));
    }
    trace("named: " + attempt("insert into t (u) values (:a || @b || $c)", {":a": 1, "@b": 2, "$c": 3}));
    trace("unknown name: " + attempt("insert into t (u) values (:a)", {":zz": 1}));
    trace("count: " + attempt("insert into t (u) values (:a)", {":a": 1, ":b": 2}));
    trace("names missing: " + attempt("insert into t (u) values (:a || @b || $c)", {":a": 1}));

    // Rows: the declared type's reading of each stored value, as plain
    // Objects and as item class instances.
    run("create table r (n numeric, i integer, f real, s text, b boolean, x, m)");
    var rows:Array = [[1, 2, 1.5, "s", 1], ["7", "8", "2.5", 9, 0], ["abc", 1, 1, 1.25, "yes"],
                      [null, null, null, null, null], [3, 4, 5, "", ""], ["1e3", -0.0, 1e300, -1, 2],
                      [" 12 ", 1, 2, true, "no"]];
    for (var r:int = 0; r < rows.length; r++) {
      var cells:Array = rows[r];
      var s:SQLStatement = statement("insert into r (n, i, f, s, b, x, m) values (?, ?, ?, ?, ?, ?, ?)", {});
      for (var c:int = 0; c < 5; c++) s.parameters[c] = cells[c];
      s.parameters[5] = cells[0];
      s.parameters[6] = r;
      try {
        s.execute();
      } catch (e:SQLError) {
        // Lossy stores are refused; the row is left out.
        trace("row " + r + " refused: " + e.detailID);
      }
    }
    var sql:String = "select n, i, f, s, b, x, m, n || '' as t, i as i from r order by m";
    var objects:Array = run(sql).data;
    var items:Array = run(sql, null, Row).data;
    for (r = 0; r < objects.length; r++) {
      var line:Array = [], names:Array = [];
      for (var name:String in objects[r]) names.push(name);
      names.sort();
      for each (name in names) {
        var o:String = describe(objects[r][name]), it:String = describe(items[r][name]);
        line.push(name + "=" + o + (o == it ? "" : " but as an item " + it));
      }
      trace("row " + objects[r].m + ": " + line.join(", ") + (objects[r] is Row ? " (an item)" : ""));
    }
    trace("items are Row: " + (items[0] is Row));

    // A new statement object of a text another ran before, after the column
    // name style changed, names its columns by the new style.
    var before:Array = [];
    for (name in run("select m, r.n from r where m = 0").data[0]) before.push(name);
    db.columnNameStyle = "long";
    var after:Array = [], fresh:Array = [];
    for (name in run("select m, r.n from r where m = 0").data[0]) after.push(name);
    for (name in run("select m, r.n from r where m = 0 ").data[0]) fresh.push(name);
    before.sort();
    after.sort();
    fresh.sort();
    trace("names before [" + before + "] after [" + after + "] fresh [" + fresh + "]");
    db.columnNameStyle = "default";
    db.close();
  }
}
}

dynamic class Row {}
