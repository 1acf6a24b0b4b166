// What bench_net_bridge drives from C++: the script network classes
// (NetConnection, NetStream, SharedObject) for the built form, and plain
// dispatchers standing for the script objects of the bridged form (the
// bridged form's script object holds no more than these: its state lives in
// the legacy object). Every "netStatus" heard is counted.
package {
import tevix.display.Sprite;
import tevix.events.EventDispatcher;
import tevix.events.NetStatusEvent;
import tevix.net.NetConnection;
import tevix.net.NetStream;
import tevix.net.Responder;
import tevix.net.SharedObject;

public class NetBridgeForms extends Sprite {
    public static var heard:int = 0;
    private static var kept:Array = [];

    public function NetBridgeForms() {}

    private static function count(e:NetStatusEvent):void { heard++; }

    public static function heardCount():int { return heard; }

    // A null connection of the built form, with a listener.
    public static function connection():NetConnection {
        var nc:NetConnection = new NetConnection();
        nc.addEventListener(NetStatusEvent.NET_STATUS, count);
        nc.connect(null);
        return nc;
    }

    public static function close(nc:NetConnection):void { nc.close(); }

    public static function responder():Responder {
        return new Responder(function(v:*):void {}, function(v:*):void {});
    }

    public static function argument():Object { return {a: 3, b: [4, 5], c: "six"}; }

    // n calls on the connection, each with a responder and three arguments.
    public static function calls(nc:NetConnection, n:int, r:Responder, arg:Object):int {
        for (var i:int = 0; i < n; i++) nc.call("echo", r, 1, "two", arg);
        return n;
    }

    // n connects and closes of the null connection: two statuses each.
    public static function statusCycles(nc:NetConnection, n:int):int {
        for (var i:int = 0; i < n; i++) {
            nc.connect(null);
            nc.close();
        }
        return heard;
    }

    // n statuses dispatched as the connection dispatches its own: an info
    // object of code and level in a NetStatusEvent.
    public static function statuses(target:EventDispatcher, n:int):int {
        for (var i:int = 0; i < n; i++)
            target.dispatchEvent(new NetStatusEvent(NetStatusEvent.NET_STATUS, false, false,
                                                    {code: "NetConnection.Connect.Success", level: "status"}));
        return heard;
    }

    // The script object of the bridged form, with the same listener.
    public static function glue():EventDispatcher {
        var g:BridgedForm = new BridgedForm();
        g.addEventListener(NetStatusEvent.NET_STATUS, count);
        return g;
    }

    // Instances kept alive until release: the built form's classes, and
    // the bridged form's script objects.
    public static function makeConnections(n:int):int {
        for (var i:int = 0; i < n; i++) {
            var nc:NetConnection = new NetConnection();
            nc.connect(null);
            kept.push(nc);
        }
        return kept.length;
    }
    public static function makeStreams(nc:NetConnection, n:int):int {
        for (var i:int = 0; i < n; i++) kept.push(new NetStream(nc));
        return kept.length;
    }
    public static function makeSharedObjects(n:int, uri:String):int {
        for (var i:int = 0; i < n; i++) kept.push(SharedObject.getRemote("room" + i, uri));
        return kept.length;
    }
    public static function makeGlues(n:int):Array {
        for (var i:int = 0; i < n; i++) kept.push(new BridgedForm());
        return kept;
    }
    public static function release():void { kept = []; }
}
}

import tevix.events.EventDispatcher;

class BridgedForm extends EventDispatcher {
    public var client:Object = null;
    public function BridgedForm() {}
}
