package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.Responder;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.net.registerClassAlias;
import tevix.xml.XMLDocument;

// AMF0 values of every kind a call carries, echoed by the application peer:
// the peer's own AMF0 reader decodes each request (a value it cannot read
// ends the connection), the player reads back the echo, and the request's
// bytes are traced as the peer logged them. Sparse arrays and one of length
// 2^32-1 go as ECMA arrays of their members only; an object met twice, or
// holding itself, is a reference; an XML document takes a reference number.
public class AppPeerAmf0Values extends Sprite {
  private var nc:NetConnection;
  private var cases:Array;
  public function AppPeerAmf0Values() {
    registerClassAlias("pt", Amf0ValuesPoint);
    var sparse:Array = [1]; sparse[5] = "five";
    var huge:Array = []; huge[4294967294] = 7;
    var holes:Array = [1]; holes[2] = 3;
    var shared:Object = {k: 1};
    var refs:Array = [shared, shared];
    var cyc:Object = {}; cyc.me = cyc;
    var pt:Amf0ValuesPoint = new Amf0ValuesPoint(); pt.x = 4;
    var mixed:Array = [1, 2]; mixed.name = "m";
    var neg:Array = [1]; neg[-1] = "neg";
    var nested:Array = [[1, [2]], {a: [3]}];
    cases = [["sparse", sparse], ["huge", huge], ["holes", holes], ["refs", refs], ["cyc", cyc],
             ["date", new Date(1000)], ["xml", new XMLDocument("<a b='1'/>")], ["pt", pt],
             ["mixed", mixed], ["neg", neg], ["nested", nested], ["xmltwice", [new XMLDocument("<q/>"), shared, shared]]];
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { connect(String(l.data)); });
    l.load(new URLRequest("rtmp-port.txt"));
  }
  private function show(v:*):String {
    if (v is Array) { var s:Array = []; for (var k:String in v) s.push(k + ":" + show(v[k])); return "Array(" + v.length + ")[" + s.join(",") + "]"; }
    if (v is Date) return "Date(" + v.time + ")";
    if (v is XMLDocument) return "XMLDocument(" + v + ")";
    if (v is Amf0ValuesPoint) return "Amf0ValuesPoint{x:" + v.x + "}";
    if (v is Object && typeof(v) == "object") { var t:Array = []; for (var n:String in v) t.push(n + ":" + (v[n] === v ? "<self>" : show(v[n]))); t.sort(); return "{" + t.join(",") + "}"; }
    return typeof(v) + " " + v;
  }
  private function connect(port:String):void {
    nc = new NetConnection();
    nc.objectEncoding = 0;
    nc.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
      trace("status " + e.info.code);
      if (e.info.code == "NetConnection.Connect.Success") next();
      if (e.info.code == "NetConnection.Connect.Closed") trace("done");
    });
    nc.connect("rtmp://127.0.0.1:" + port + "/live");
  }
  private function next():void {
    if (cases.length == 0) { nc.close(); return; }
    var c:Array = cases.shift();
    nc.call("echo", new Responder(function(r:*):void {
      var extra:String = "";
      if (c[0] == "refs") extra = " same " + (r[0] === r[1]);
      if (c[0] == "xmltwice") extra = " same " + (r[1] === r[2]);
      trace(c[0] + " back " + show(r) + extra);
      nc.call("lastRequest", new Responder(function(h:*):void {
        // A date's last two bytes are the local zone's offset: left out.
        if (c[0] == "date") h = String(h).substr(0, String(h).length - 6);
        trace(c[0] + " bytes " + h);
        next();
      }, null));
    }, function(i:*):void { trace(c[0] + " failed " + i.code); next(); }), c[1]);
  }
}
}
class Amf0ValuesPoint { public var x:Number = 0; }
