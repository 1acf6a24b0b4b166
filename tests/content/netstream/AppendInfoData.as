package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.ObjectEncoding;
import tevix.utils.ByteArray;

// The info object's metaData and xmpData: the last "onMetaData" or
// "onXMPData" message (its name in any case) read again from its body, and
// only while that holds exactly the name and one value (null otherwise);
// a close forgets them.
public class AppendInfoData extends Sprite {
  private var ns:NetStream;
  private var frames:int = 0;
  private var step:int = 0;
  private var given:Object = null;

  private static function tag(out:ByteArray, type:int, time:int, body:ByteArray):void {
    out.writeByte(type);
    out.writeByte(body.length >> 16); out.writeByte(body.length >> 8); out.writeByte(body.length);
    out.writeByte(time >> 16); out.writeByte(time >> 8); out.writeByte(time); out.writeByte(time >> 24);
    out.writeByte(0); out.writeByte(0); out.writeByte(0);
    out.writeBytes(body);
    out.writeUnsignedInt(11 + body.length);
  }

  private static function message(values:Array):ByteArray {
    var b:ByteArray = new ByteArray();
    b.objectEncoding = ObjectEncoding.AMF0;
    for each (var v:* in values) b.writeObject(v);
    var out:ByteArray = new ByteArray();
    tag(out, 18, 0, b);
    return out;
  }

  private static function shown(o:Object):String {
    if (o == null) return "null";
    var keys:Array = [];
    for (var k:String in o) keys.push(k + "=" + o[k]);
    keys.sort();
    return "{" + keys.join(",") + "}";
  }

  // Each message, then what the info object says of it.
  private var cases:Array = [
    ["onMetaData", {title: "first"}],
    ["ONMETADATA", {title: "upper case"}],
    ["onMetaData", {title: "with a second value"}, "more"],
    ["onMetaData", {title: "again"}],
    ["onMetaData"],
    ["@setDataFrame", "onMetaData", {title: "a data frame"}],
    ["onXMPData", {data: "<x:xmpmeta/>"}],
    ["onxmpdata", {data: "with a second value"}, 2],
    ["OnXmpData", {data: "mixed case"}]
  ];

  public function AppendInfoData() {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    ns = new NetStream(nc);
    ns.client = {onMetaData: function(m:Object = null, ...rest):void { given = m; }};
    ns.play(null);
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    var flv:ByteArray = new ByteArray();
    flv.writeUTFBytes("FLV");
    flv.writeByte(1); flv.writeByte(4); flv.writeUnsignedInt(9); flv.writeUnsignedInt(0);
    ns.appendBytes(flv);
    addEventListener(Event.ENTER_FRAME, function(e:Event):void {
      if (++frames % 4 != 0) return;
      if (step > 0) {
        var values:Array = cases[step - 1];
        var line:String = values.join(" ").replace(/\[object Object\]/g, "{}") + ": metaData " +
                          shown(ns.info.metaData) + ", xmpData " + shown(ns.info.xmpData);
        if (step == 1)
          line += "; the client's object " + (ns.info.metaData === given ? "itself" : "copied") +
                  ", the same on each read " + (ns.info.metaData === ns.info.metaData);
        trace(line);
      }
      if (step == cases.length) {
        ns.close();
        trace("after close: metaData " + shown(ns.info.metaData) + ", xmpData " + shown(ns.info.xmpData) +
              ", resourceName " + ns.info.resourceName);
        trace("done");
        removeEventListener(Event.ENTER_FRAME, arguments.callee);
        return;
      }
      ns.appendBytes(message(cases[step++]));
    });
  }
}
}
