package {
import tevix.display.Sprite;
import tevix.events.AsyncErrorEvent;
import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.net.Responder;

// Script-VM objects standing for legacy network objects, made by the test:
// what reaches them (events, client handlers, responders) is traced.
public class LegacyBridgeGlue extends Sprite {
    public function LegacyBridgeGlue() {}

    // A connection whose client holds the handlers of the server's calls
    // (withClient false: the handlers are the connection's own members).
    public static function connection(withClient:Boolean):EventDispatcher {
        var c:BridgedGlue = new BridgedGlue();
        var handlers:Object = withClient ? {} : c;
        handlers.greet = function(a:*, b:*):String {
            trace("greet " + a + " " + b);
            return "hi";
        };
        handlers.report = function(text:*):void {
            trace("report " + text);
            if (String(text).indexOf("_error") == 0) throw new ArgumentError("report refused", 42);
        };
        handlers.onEcho = function(...args):void {
            trace("onEcho " + args.join(" "));
        };
        handlers.notAFunction = 5;
        if (withClient) c.client = handlers;
        return c;
    }

    public static function responder(label:String, withStatus:Boolean = true):Responder {
        return new Responder(function(v:*):void {
            trace(label + " result " + v);
        }, withStatus ? function(v:*):void { trace(label + " status " + v.code + " " + v.level); } : null);
    }
}
}

import tevix.events.AsyncErrorEvent;
import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.events.SyncEvent;

dynamic class BridgedGlue extends EventDispatcher {
    public var client:Object = null;
    public function BridgedGlue() {
        addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void {
            var line:String = "netStatus " + e.info.code + " " + e.info.level;
            if (e.info.description !== undefined) line += " (" + e.info.description + ")";
            if (e.info.extra !== undefined) line += " extra=" + e.info.extra;
            trace(line);
        });
        addEventListener(SyncEvent.SYNC, function(e:SyncEvent):void {
            var line:String = "sync";
            for each (var r:Object in e.changeList) line += " " + r.code + (r.name !== undefined ? ":" + r.name : "");
            trace(line);
        });
        addEventListener(AsyncErrorEvent.ASYNC_ERROR, function(e:AsyncErrorEvent):void {
            trace("asyncError " + e.text + " / " + (e.error ? e.error.errorID + " " + e.error.message : "null"));
        });
    }
}
