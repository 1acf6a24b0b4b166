// Loaded over HTTP by DrawRights: loads "pic.jpg" from its own host, then
// from "localhost" (another security domain of the same peer), and draws
// each loader and then itself.
package {
import tevix.display.BitmapData;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.net.URLRequest;

public class DrawRightsChild extends Sprite {
    public function DrawRightsChild() {
        var url:String = loaderInfo.url;
        var base:String = url.substring(0, url.lastIndexOf("/"));
        var other:String = base.split("127.0.0.1").join("localhost");
        var self:DrawRightsChild = this;
        picture("same host", base + "/pic.jpg", function ():void {
            picture("other host", other + "/pic.jpg", function ():void {
                tryDraw("whole drawer", self);
                trace("drawer: done");
                self.loaderInfo.sharedEvents.dispatchEvent(new Event("drawerDone"));
            });
        });
    }

    private function tryDraw(what:String, source:Object):void {
        var out:BitmapData = new BitmapData(4, 4, true, 0);
        try {
            out.draw(source);
            var p:uint = out.getPixel32(0, 0);
            trace(what + ": drawn, red " + ((p >>> 24) == 255 && (p >> 16 & 255) > 240 && (p & 0xFFFF) < 0x1010));
        } catch (e:Error) {
            trace(what + ": " + e.errorID + " " + e.name);
        }
    }

    private function picture(name:String, url:String, then:Function):void {
        var l:Loader = new Loader();
        addChild(l);
        l.contentLoaderInfo.addEventListener(Event.COMPLETE, function (e:Event):void {
            tryDraw(name + " loader", l);
            then();
        });
        l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function (e:Event):void {
            trace(name + ": ioError " + IOErrorEvent(e).errorID);
        });
        l.load(new URLRequest(url));
    }
}
}
