// system-config: DisableSockets=1 EnableSocketsTo=127.0.0.1 EnableSocketsTo==localhost
// qel: --clock real --frames 480 --end-on-trace done
// The administrator's socket switch: with DisableSockets on, sockets reach
// only the hosts the system configuration lists (letter case ignored, the
// list gathered over its lines); any other host is refused with a security
// error 2048 naming the content and the target, told at once (a sandbox
// refusal waits for the time-out, and application content hears an I/O
// error then), and nothing connects.
package {
import tevix.display.Sprite;
import tevix.events.*;
import tevix.net.Socket;
import tevix.net.XMLSocket;

public class SocketsDisabled extends Sprite {
    private var told:Object = {};
    private var order:Array = [];
    private var sockets:Array = [];

    public function SocketsDisabled() {
        var cases:Array = [
            ["Socket", "127.0.0.2"],     // not listed
            ["Socket", "127.0.0.1"],     // listed
            ["Socket", "LocalHost"],     // listed as "localhost"
            ["Socket", "127.0.0.10"],    // a listed entry's prefix is not enough
            ["XMLSocket", "127.0.0.3"],  // not listed
            ["XMLSocket", "127.0.0.1"]   // listed
        ];
        for each (var c:Array in cases)
            open(c[0], c[1]);
    }

    private function open(kind:String, host:String):void {
        var label:String = kind + " " + host;
        order.push(label);
        var s:* = kind == "Socket" ? new Socket() : new XMLSocket();
        sockets.push(s);
        s.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function (e:SecurityErrorEvent):void {
            tell(label, "refused " + e.errorID + " " + e.text);
        });
        // Nothing listens on the discard port: reaching the host at all
        // (an I/O error or a connection) is what a listed host gets.
        s.addEventListener(IOErrorEvent.IO_ERROR, function (e:IOErrorEvent):void { tell(label, "reached"); });
        s.addEventListener(Event.CONNECT, function (e:Event):void { tell(label, "reached"); s.close(); });
        s.timeout = 500;
        try {
            s.connect(host, 9);
        } catch (e:Error) {
            tell(label, "threw " + e.errorID);
        }
    }

    // Real connections end in any order: the answers are told in the
    // order of the cases once all have one.
    private function tell(label:String, what:String):void {
        if (told[label]) return;
        told[label] = what;
        for each (var l:String in order)
            if (!told[l]) return;
        for each (l in order)
            trace(l + ": " + told[l]);
        trace("done");
    }
}
}
