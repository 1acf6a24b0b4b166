// Loaded from http://127.0.0.1:port/ with no policy file on the server, it
// reads data.txt from the same server named "localhost", another host: the
// loads are refused, each ending in its status and then the security error,
// 2170 for a request with a header of its own. A local file's load throws.
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.HTTPStatusEvent;
import tevix.net.URLRequest;
import tevix.net.URLRequestHeader;
import tevix.net.URLStream;

public class RefusedStream extends Sprite {
    public function RefusedStream() {
        var url:String = loaderInfo.url.replace("127.0.0.1", "localhost").replace("RefusedStream.swf", "data.txt");
        var plain:URLRequest = new URLRequest(url);
        var headed:URLRequest = new URLRequest(url);
        headed.requestHeaders = [new URLRequestHeader("X-Mine", "1")];
        var requests:Array = [["plain", plain], ["header", headed]];
        var next:Function = function ():void {
            if (requests.length == 0) {
                // A local file is out of the sandbox's reach: refused at once.
                try {
                    new URLStream().load(new URLRequest("file:///etc/hostname"));
                    trace("file: loading");
                } catch (refused:SecurityError) {
                    trace("file: " + refused.name + " " + refused.errorID);
                }
                trace("done");
                return;
            }
            var step:Array = requests.shift();
            var s:URLStream = new URLStream();
            for each (var type:String in ["open", "progress", "httpStatus", "complete", "ioError", "securityError"])
                s.addEventListener(type, function (e:Event):void {
                    var line:String = step[0] + ": " + e.type;
                    if (e is HTTPStatusEvent) line += " " + HTTPStatusEvent(e).status;
                    if (e is ErrorEvent) line += " " + ErrorEvent(e).errorID + " " +
                        ErrorEvent(e).text.replace(loaderInfo.url, "<movie>").replace(url, "<data>");
                    trace(line);
                    if (e.type == "securityError" || e.type == "complete" || e.type == "ioError") next();
                });
            s.load(step[1]);
        };
        next();
    }
}
}
