// qel: --frames 9 --input @DIR@/stagewebview-input.txt
// A StageWebView's defaults, its view port checks, focus directions, the
// drawn view port's size checks, stage membership, refused URLs (reported
// before loadURL returns), a loaded string, touches giving and taking the
// focus, and every member after dispose.
package {
import tevix.display.BitmapData;
import tevix.display.Sprite;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.FocusEvent;
import tevix.events.LocationChangeEvent;
import tevix.geom.Rectangle;
import tevix.media.StageWebView;

public class StageWebViewMembers extends Sprite {
    private var m_view:StageWebView;
    private var m_then:Array;

    private function attempt(what:String, f:Function):void {
        try {
            var r:* = f();
            trace(what + ": " + r);
        } catch (e:Error) {
            trace(what + ": " + e.name + " " + e.errorID);
        }
    }

    public function StageWebViewMembers() {
        var w:StageWebView = new StageWebView();
        m_view = w;
        trace("supported " + StageWebView.isSupported + ", location " + w.location + ", title '" + w.title +
              "', viewPort " + w.viewPort + ", stage " + w.stage + ", back " + w.isHistoryBackEnabled +
              ", forward " + w.isHistoryForwardEnabled);

        // View ports: [x, y, width, height], or null.
        var ports:Array = [[8191, 8191, 8191, 8191], [8192, 0, 1, 1], [0, -8193, 1, 1], [0, 0, 8192, 1],
                           [-8192, 0, 1, 8192], [0, 0, -1, 5], [NaN, 0, 1, 1], [0, 0, Infinity, 1],
                           [0.5, 1.5, 2.5, 3.5], [10.4, 20.6, 100.5, 50.5], null, [0, 0, 0, 0], [0, 0, 100, 50]];
        for each (var p:Array in ports) {
            attempt("viewPort " + p, function ():* {
                w.viewPort = p == null ? null : new Rectangle(p[0], p[1], p[2], p[3]);
                return w.viewPort;
            });
        }

        attempt("assignFocus off stage, 'sideways'", function ():* { w.assignFocus("sideways"); return "returned"; });
        w.stage = stage;
        w.stage = stage;
        trace("on stage: " + (w.stage == stage) + ", stage children " + stage.numChildren);
        for each (var d:* in ["none", "top", "bottom", "Top", "sideways", null]) {
            attempt("assignFocus " + d, function ():* { w.assignFocus(d); return "done"; });
        }
        for each (var size:Array in [[100, 50], [50, 100], [101, 50]]) {
            attempt("draw " + size, function ():* {
                var b:BitmapData = new BitmapData(size[0], size[1], true, 0);
                w.drawViewPortToBitmapData(b);
                return b.getPixel32(0, 0).toString(16);
            });
        }
        attempt("draw null", function ():void { w.drawViewPortToBitmapData(null); });
        attempt("loadURL null", function ():void { w.loadURL(null); });
        attempt("loadString null text", function ():void { w.loadString(null); });
        attempt("loadString null mimeType", function ():void { w.loadString("x", null); });

        w.addEventListener(ErrorEvent.ERROR, function (e:ErrorEvent):void {
            trace("  error " + e.errorID + " '" + e.text + "' cancelable " + e.cancelable);
        });
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGING, function (e:LocationChangeEvent):void {
            trace("  locationChanging " + e.location);
        });
        w.addEventListener(LocationChangeEvent.LOCATION_CHANGE, function (e:LocationChangeEvent):void {
            trace("  locationChange " + e.location);
        });
        w.addEventListener(FocusEvent.FOCUS_IN, function (e:FocusEvent):void { trace("  focusIn " + e.direction); });
        w.addEventListener(FocusEvent.FOCUS_OUT, function (e:FocusEvent):void { trace("  focusOut " + e.direction); });
        for each (var u:String in ["", "nocolon", "abcdefghijklmnopqrstuvwxyzabcdef:x", "tel:123", "sms:1",
                                   "app:/a.html", "app-storage:/b.html", "gopher://127.0.0.1/", "javascript:alert(1)"]) {
            trace("loadURL '" + u + "'");
            w.loadURL(u);
            trace("returned, location " + w.location);
        }
        w.addEventListener(Event.COMPLETE, function (e:Event):void {
            trace("  complete: location " + w.location + ", title '" + w.title + "', back " + w.isHistoryBackEnabled);
            var then:Function = m_then.shift();
            then();
        });
        m_then = [
            function ():void { w.loadURL("DATA:text/html,%3Ctitle%3EA%20%26amp%3B%20B%3C%2Ftitle%3E"); },
            function ():void {
                // Two strings at once: the second one shows, as HTML whatever its type.
                w.loadString("<title>first</title>");
                w.loadString("<title>second</title>plain", "text/plain");
            },
            function ():void { w.historyBack(); },
            function ():void { w.historyForward(); },
            stepTwo];
        w.loadString("<html><head><title>  Hello\n  page </title></head><body><b>hi</b></body></html>");
        trace("loading: location " + w.location + ", title '" + w.title + "'");
        var frames:int = 0;
        addEventListener(Event.ENTER_FRAME, function (e:Event):void {
            frames++;
            if (frames == 6) disposeAll();
            else if (frames == 8) trace("two frames later, stage children " + stage.numChildren);
        });
    }

    private function stepTwo():void {
        var w:StageWebView = m_view;
        trace("back " + w.isHistoryBackEnabled + ", forward " + w.isHistoryForwardEnabled);
    }

    private function disposeAll():void {
        var w:StageWebView = m_view;
        w.dispose();
        trace("disposed, still on stage: " + (stage.numChildren == 2));
        var calls:Array = [
            ["location", function ():* { return w.location; }],
            ["title", function ():* { return w.title; }],
            ["viewPort", function ():* { return w.viewPort; }],
            ["stage", function ():* { return w.stage; }],
            ["loadURL", function ():void { w.loadURL("http://127.0.0.1/"); }],
            ["loadString", function ():void { w.loadString("x"); }],
            ["reload", function ():void { w.reload(); }],
            ["stop", function ():void { w.stop(); }],
            ["historyBack", function ():void { w.historyBack(); }],
            ["historyForward", function ():void { w.historyForward(); }],
            ["isHistoryBackEnabled", function ():* { return w.isHistoryBackEnabled; }],
            ["assignFocus", function ():void { w.assignFocus(); }],
            ["draw", function ():void { w.drawViewPortToBitmapData(new BitmapData(1, 1)); }],
            ["dispose", function ():void { w.dispose(); }]];
        for each (var c:Array in calls) attempt("after dispose " + c[0], c[1]);
    }
}
}
