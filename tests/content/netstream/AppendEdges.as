package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.NetStreamAppendBytesAction;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.utils.ByteArray;

// Appended bytes, tone.flv (sound only, every tag a seek point):
// - appended a byte at a time (its first 20000 bytes), the stream reports
//   the same seek points (time and position) as when the file comes in one
//   append;
// - bytes that are no FLV stop the parser: a file appended after them
//   gives nothing until "resetBegin";
// - an append from inside the parse (from onSeekPoint) is ignored.
public class AppendEdges extends Sprite {
  private var file:ByteArray;

  public function AppendEdges() {
    var l:URLLoader = new URLLoader();
    l.addEventListener(Event.COMPLETE, function(e:Event):void { load(String(l.data)); });
    l.load(new URLRequest("http-port.txt"));
  }

  private function load(port:String):void {
    var l:URLLoader = new URLLoader();
    l.dataFormat = URLLoaderDataFormat.BINARY;
    l.addEventListener(Event.COMPLETE, function(e:Event):void { file = l.data as ByteArray; run(); });
    l.load(new URLRequest("http://127.0.0.1:" + port + "/tone.flv"));
  }

  private function stream(points:Array):NetStream {
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    var ns:NetStream = new NetStream(nc);
    ns.client = {onSeekPoint: function(time:Number, position:Number):void { points.push(time + "@" + position); }};
    ns.play(null);
    ns.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    return ns;
  }

  private function run():void {
    var whole:Array = [];
    var a:NetStream = stream(whole);
    a.appendBytes(file);
    var pieces:Array = [];
    var b:NetStream = stream(pieces);
    var one:ByteArray = new ByteArray();
    // The first 20000 bytes (about fifty tags) a byte at a time, the rest
    // at once.
    for (var i:uint = 0; i < 20000; i++) {
      one.length = 0;
      one.writeByte(file[i]);
      b.appendBytes(one);
    }
    var rest:ByteArray = new ByteArray();
    rest.writeBytes(file, 20000);
    b.appendBytes(rest);
    trace("seek points of one append " + whole.length + ", first " + whole[0] + ", last " + whole[whole.length - 1]);
    trace("byte by byte the same " + (pieces.join() == whole.join()));
    a.close();
    b.close();

    var after:Array = [];
    var c:NetStream = stream(after);
    var junk:ByteArray = new ByteArray();
    junk.writeUTFBytes("<html>no FLV here</html>");
    c.appendBytes(junk);
    c.appendBytes(file);
    trace("after bytes that are no FLV " + after.length);
    c.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    c.appendBytes(file);
    trace("after resetBegin " + (after.length == whole.length));
    c.close();

    var inner:Array = [];
    var d:NetStream;
    var nc:NetConnection = new NetConnection();
    nc.connect(null);
    d = new NetStream(nc);
    var nested:Boolean = false;
    d.client = {onSeekPoint: function(time:Number, position:Number):void {
      inner.push(time + "@" + position);
      if (!nested) { nested = true; d.appendBytes(file); }
    }};
    d.play(null);
    d.appendBytesAction(NetStreamAppendBytesAction.RESET_BEGIN);
    d.appendBytes(file);
    trace("an append from onSeekPoint ignored " + (inner.join() == whole.join()));
    d.close();
    trace("done");
  }
}
}
