// qel: --frames 30
package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.Event;
import tevix.events.StatusEvent;
import tevix.net.LocalConnection;

// Script content has no LocalConnection here: isSupported is false, every
// member returns without error whatever its arguments (only a missing
// argument is refused, as for any call), domain is null, isPerUser stays
// false, and client keeps what is stored in it (null at first). A listener
// and a sender in one movie hear nothing over many frames: no call on the
// client, no status, no async error.
public class LocalConnectionStub extends Sprite {
  private var m_frames:int = 0;
  private var m_heard:Array = [];

  public function LocalConnectionStub() {
    trace("isSupported " + LocalConnection.isSupported);
    var lc:LocalConnection = new LocalConnection();
    trace("client " + lc.client + " domain " + lc.domain + " isPerUser " + lc.isPerUser);
    lc.isPerUser = true;
    trace("isPerUser after set " + lc.isPerUser);

    var calls:Array = [
      ["connect plain", function ():void { lc.connect("channel"); }],
      ["connect again", function ():void { lc.connect("channel"); }],
      ["connect null", function ():void { lc.connect(null); }],
      ["connect empty", function ():void { lc.connect(""); }],
      ["connect colon", function ():void { lc.connect("a:b"); }],
      ["send", function ():void { lc.send("_x", "m", 1, "two", true, null); }],
      ["send null", function ():void { lc.send(null, null); }],
      ["send empty", function ():void { lc.send("", ""); }],
      ["send reserved", function ():void { lc.send("_x", "onStatus"); lc.send("_x", "SEND"); }],
      ["send big", function ():void { lc.send("_x", "big", new Array(50000).join("x")); }],
      ["close", function ():void { lc.close(); }],
      ["close again", function ():void { lc.close(); }],
      ["allowDomain", function ():void { lc.allowDomain(); lc.allowDomain("*", "a.example.com", null); }],
      ["allowInsecureDomain", function ():void { lc.allowInsecureDomain("*"); }],
      ["connect no argument", function ():void { (lc as Object).connect(); }],
      ["send one argument", function ():void { (lc as Object).send("_x"); }]
    ];
    for each (var c:Array in calls) {
      try {
        c[1]();
        trace(c[0] + " ok");
      } catch (err:Error) {
        trace(c[0] + " " + err.errorID);
      }
    }
    trace("domain " + lc.domain + " isPerUser " + lc.isPerUser);

    var client:Object = {};
    lc.client = client;
    trace("client kept " + (lc.client == client));
    lc.client = null;
    trace("client null " + lc.client);
    lc.client = 5;
    trace("client number " + lc.client);

    // One object listens, another sends to it, each frame.
    var receiver:LocalConnection = new LocalConnection();
    var sender:LocalConnection = new LocalConnection();
    receiver.client = { hello: function (n:Number):void { m_heard.push("hello " + n); } };
    sender.client = receiver.client;
    for each (var o:LocalConnection in [receiver, sender]) {
      o.addEventListener(StatusEvent.STATUS, function (e:StatusEvent):void { m_heard.push("status " + e.level); });
      o.addEventListener(AsyncErrorEvent.ASYNC_ERROR, function (e:AsyncErrorEvent):void { m_heard.push("asyncError"); });
    }
    receiver.allowDomain("*");
    receiver.connect("_stubProbe");
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      m_frames++;
      if (m_frames < 20) {
        sender.send("_stubProbe", "hello", m_frames);
        sender.send("_stubProbe", "missing");
      } else if (m_frames == 25) {
        trace("heard " + m_heard.length + " [" + m_heard.join(", ") + "]");
        trace("done");
      }
    });
  }
}
}
