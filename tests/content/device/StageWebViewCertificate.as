// qel: --input @DIR@/stagewebview-certificate-input.txt
// A server whose certificate nobody trusted signed raises the certificate
// alert (its text is in the host's log). "Continue" sends no event: the user
// retries, and the retry loads that server's page with the certificate the
// user saw. The navigation after the retry no longer trusts it: the alert
// comes again, and "Cancel" ends the load with its error. A server that
// refuses connections raises no alert.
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

public class StageWebViewCertificate extends Sprite {
    private var m_view:StageWebView = new StageWebView();
    private var m_tls:String;
    private var m_steps:Array;
    private var m_step:int = 0;

    public function StageWebViewCertificate() {
        var tls:URLLoader = new URLLoader();
        tls.addEventListener(Event.COMPLETE, function (e:Event):void {
            m_tls = "https://127.0.0.1:" + String(tls.data) + "/";
            start();
        });
        tls.load(new URLRequest("https-port.txt"));
    }

    private function state():String {
        return "location " + m_view.location + ", title '" + m_view.title + "', back " + m_view.isHistoryBackEnabled;
    }

    private function start():void {
        var w:StageWebView = m_view;
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGING, function (e:LocationChangeEvent):void {
            trace("  locationChanging " + e.location);
        });
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGE, function (e:LocationChangeEvent):void {
            trace("  locationChange " + e.location);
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
            function ():void { w.loadURL(m_tls + "a.html"); afterAWhile(); }, // alert: Continue
            function ():void { w.loadURL(m_tls + "a.html"); },                // the retry loads
            function ():void { w.loadURL(m_tls + "b.html"); },                // alert again: Cancel
            function ():void { w.loadURL("https://127.0.0.1:1/refused.html"); }, // no alert
            function ():void { w.loadURL(m_tls + "b.html"); afterAWhile(); }, // alert: Continue
            function ():void { w.loadURL(m_tls + "b.html"); },                // the retry loads
            function ():void { trace("done"); }];
        next();
    }

    // A step whose alert was answered "Continue" ends without an event. The
    // wait covers the failed handshake, the certificate probe and the alert
    // on a loaded machine: the retry must not start before the alert came
    // (it would take the retry's alert instead).
    private function afterAWhile():void {
        var t:Timer = new Timer(5000, 1);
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
