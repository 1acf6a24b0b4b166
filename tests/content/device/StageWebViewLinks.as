// qel: --input @DIR@/stagewebview-links-input.txt
// The input script clicks links of the page a StageWebView on the stage
// shows: each click asks "locationChanging" first (a refused one loads
// nothing), a link to a place in the same page, a script link and a
// missing link do nothing, a link of a refused scheme is an error.
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.LocationChangeEvent;
import tevix.events.TimerEvent;
import tevix.geom.Rectangle;
import tevix.media.StageWebView;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

public class StageWebViewLinks extends Sprite {
    private var m_view:StageWebView = new StageWebView();
    private var m_changings:int = 0;

    public function StageWebViewLinks() {
        var w:StageWebView = m_view;
        w.stage = stage;
        w.viewPort = new Rectangle(0, 0, 200, 100);
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGING, function (e:LocationChangeEvent):void {
            m_changings++;
            trace("locationChanging " + e.location + (m_changings == 1 ? ": refused" : ""));
            if (m_changings == 1) e.preventDefault();
        });
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGE, function (e:LocationChangeEvent):void {
            trace("locationChange " + e.location);
        });
        w.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("complete: location " + w.location + ", title '" + w.title + "', back " + w.isHistoryBackEnabled);
        });
        w.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("error " + e.errorID + " '" + e.text + "'");
        });
        var port:URLLoader = new URLLoader();
        port.addEventListener(Event.COMPLETE, function (e:Event):void {
            w.loadURL("http://127.0.0.1:" + String(port.data) + "/a.html");
        });
        port.load(new URLRequest("http-port.txt"));
        at(7000, function ():void {
            trace("string page");
            w.loadString("<title>links</title><a name=x href='#part'>1</a> <A HREF=\"tel:555\">2</a>" +
                         " <a href=javascript:go()>3</a>");
        });
        at(10500, function ():void {
            trace("location " + w.location.substring(0, 13) + ", title '" + w.title + "'");
            trace("done");
        });
    }

    private function at(ms:int, f:Function):void {
        var t:Timer = new Timer(ms, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void { f(); });
        t.start();
    }
}
}
