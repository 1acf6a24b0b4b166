// A StageWebView loads a 100 KB page from a loopback server ten times; each
// load's time from loadURL to "complete" is traced as "webview MS", then
// "done". The server's port is in "http-port.txt" beside the movie.
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.media.StageWebView;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.getTimer;

public class WebViewPage extends Sprite {
    private var m_view:StageWebView = new StageWebView();
    private var m_url:String;
    private var m_left:int = 10;
    private var m_started:int = 0;

    public function WebViewPage() {
        var port:URLLoader = new URLLoader();
        port.addEventListener(Event.COMPLETE, function (e:Event):void {
            m_url = "http://127.0.0.1:" + String(port.data) + "/page";
            m_view.addEventListener(Event.COMPLETE, loaded);
            m_view.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
                trace("error " + e.text);
                trace("done");
            });
            next();
        });
        port.load(new URLRequest("http-port.txt"));
    }

    private function next():void {
        m_started = getTimer();
        // A query of its own each time: a new page, not the one shown.
        m_view.loadURL(m_url + "?" + m_left);
    }

    private function loaded(e:Event):void {
        trace("webview " + (getTimer() - m_started));
        if (--m_left > 0) next();
        else trace("done");
    }
}
}
