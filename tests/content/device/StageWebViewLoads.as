// Pages from a loopback HTTP server: the events of each load in order, the
// location, title and history after it, server redirects (each one asked
// through "locationChanging", one refused, a loop cut off), a 404, a page
// too large to keep, a refused connection, a server whose certificate nobody
// trusted signed, reload, stop, and a script URL that stops a load.
package {
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.LocationChangeEvent;
import tevix.events.TimerEvent;
import tevix.media.StageWebView;
import tevix.net.URLLoader;
import tevix.net.URLRequest;
import tevix.utils.Timer;

public class StageWebViewLoads extends Sprite {
    private var m_view:StageWebView = new StageWebView();
    private var m_base:String;
    private var m_tls:String;
    private var m_local:String;
    private var m_steps:Array;
    private var m_step:int = 0;
    private var m_refuse:Boolean = false;
    private var m_changings:int = 0;
    private var m_quiet:Boolean = false;

    public function StageWebViewLoads() {
        var port:URLLoader = new URLLoader();
        port.addEventListener(Event.COMPLETE, function (e:Event):void {
            m_base = "http://127.0.0.1:" + String(port.data) + "/";
            var tls:URLLoader = new URLLoader();
            tls.addEventListener(Event.COMPLETE, function (e:Event):void {
                m_tls = "https://127.0.0.1:" + String(tls.data) + "/";
                var local:URLLoader = new URLLoader();
                local.addEventListener(Event.COMPLETE, function (e:Event):void {
                    m_local = String(local.data);
                    start();
                });
                local.load(new URLRequest("local-page.txt"));
            });
            tls.load(new URLRequest("https-port.txt"));
        });
        port.load(new URLRequest("http-port.txt"));
    }

    private function state():String {
        return "location " + m_view.location + ", title '" + m_view.title + "', back " + m_view.isHistoryBackEnabled +
               ", forward " + m_view.isHistoryForwardEnabled;
    }

    private function start():void {
        var w:StageWebView = m_view;
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGING, function (e:LocationChangeEvent):void {
            m_changings++;
            if (!m_quiet) trace("  locationChanging " + e.location + " cancelable " + e.cancelable);
            if (m_refuse) {
                e.preventDefault();
                afterAWhile();
            }
        });
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGE, function (e:LocationChangeEvent):void {
            trace("  locationChange " + e.location + " cancelable " + e.cancelable);
        });
        w.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("  complete: " + state());
            next();
        });
        w.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("  error " + e.errorID + " '" + e.text + "': " + state());
            next();
        });
        m_steps = [
            function ():void { w.loadURL(m_base + "a.html"); },
            function ():void { w.loadURL(m_base + "b.html"); },
            function ():void { w.historyBack(); },
            function ():void { w.historyForward(); },
            function ():void { w.historyBack(); },
            function ():void { w.loadURL(m_base + "untitled.html"); }, // drops the forward page
            function ():void { w.loadURL(m_base + "redirect/302?to=/b.html"); },
            function ():void { m_refuse = true; w.loadURL(m_base + "redirect/301?to=a.html"); },
            function ():void { m_refuse = false; m_quiet = true; m_changings = 0; w.loadURL(m_base + "loop"); },
            function ():void { trace("  loop asked " + m_changings + " times"); m_quiet = false; w.loadURL(m_base + "status/404"); },
            function ():void { w.loadURL(m_base + "bytes/9000000"); },
            function ():void { w.loadURL("http://127.0.0.1:1/refused.html"); },
            function ():void { w.loadURL(m_base + "redirect/302?to=tel:5551234"); },
            function ():void { w.loadURL(m_tls + "a.html"); },
            function ():void { w.loadURL(m_base + "redirect/307?to=" + escape(m_tls + "b.html")); },
            function ():void { w.loadURL(m_local); }, // a path from the root is a file
            function ():void { w.loadURL("FILE://" + m_local.split(" ").join("%20")); },
            function ():void { w.loadURL(m_base + "redirect/302?to=" + escape("file://" + m_local)); },
            function ():void { w.loadURL(m_base + "a.html"); },
            function ():void { w.reload(); },
            function ():void {
                w.loadURL(m_base + "slow?gap=0.3");
                trace("  loading: " + state());
                w.stop();
                trace("  stopped: " + state());
                afterAWhile();
            },
            function ():void {
                // A script URL stops the load in progress: no events follow.
                w.loadURL(m_base + "slow?gap=0.3");
                w.loadURL("javascript:void(0)");
                trace("  script URL: " + state());
                afterAWhile();
            },
            function ():void { trace("done"); }];
        next();
    }

    // A step that ends without an event goes on after a while.
    private function afterAWhile():void {
        var t:Timer = new Timer(700, 1);
        t.addEventListener(TimerEvent.TIMER, function (e:TimerEvent):void {
            trace("  after a while: " + state());
            next();
        });
        t.start();
    }

    private function next():void {
        if (m_step >= m_steps.length) return;
        var f:Function = m_steps[m_step++];
        trace("step " + m_step);
        f();
    }
}
}
