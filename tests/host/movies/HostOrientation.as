package {
import tevix.desktop.NativeApplication;
import tevix.display.MovieClip;
import tevix.display.Stage;
import tevix.events.Event;
import tevix.events.InvokeEvent;
import tevix.events.StageOrientationEvent;

// Traces the stage's orientation events and what the stage answers after
// each. Its launch arguments steer it: "auto" turns auto-orientation on,
// "keep=NAME" prevents every turn to NAME, "set=NAME@N" asks for NAME on
// frame N, "aspect=NAME@N" asks for the aspect ratio NAME on frame N.
public class HostOrientation extends MovieClip {
    private var m_frames:int = 0;
    private var m_keep:String = null;
    private var m_requests:Array = [];

    public function HostOrientation() {
        stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGING, onChanging);
        stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, onChange);
        NativeApplication.nativeApplication.addEventListener(InvokeEvent.INVOKE, onInvoke);
        addEventListener(Event.ENTER_FRAME, onFrame);
        report("start");
    }

    private function report(what:String):void {
        var s:Stage = stage;
        trace(what + ": orientation " + s.orientation + " device " + s.deviceOrientation + " autoOrients " +
              s.autoOrients);
    }

    private function onInvoke(e:InvokeEvent):void {
        for each (var a:String in e.arguments) {
            if (a == "auto") {
                stage.autoOrients = true;
                report("auto");
            }
            if (a.indexOf("keep=") == 0) m_keep = a.substr(5);
            if (a.indexOf("set=") == 0 || a.indexOf("aspect=") == 0) m_requests.push(a);
        }
    }

    private function onChanging(e:StageOrientationEvent):void {
        trace(e.type + " " + e.beforeOrientation + " " + e.afterOrientation + " cancelable " + e.cancelable);
        if (e.afterOrientation == m_keep) {
            e.preventDefault();
            trace("kept " + e.beforeOrientation);
        }
    }

    private function onChange(e:StageOrientationEvent):void {
        trace(e.type + " " + e.beforeOrientation + " " + e.afterOrientation + " cancelable " + e.cancelable);
        report("after");
    }

    private function onFrame(e:Event):void {
        m_frames++;
        for each (var r:String in m_requests) {
            var at:int = r.indexOf("@");
            if (int(r.substr(at + 1)) != m_frames) continue;
            var eq:int = r.indexOf("=");
            var name:String = r.substring(eq + 1, at);
            if (r.indexOf("set=") == 0) stage.setOrientation(name);
            else stage.setAspectRatio(name);
            report("frame " + m_frames + " " + r.substring(0, at));
        }
    }
}
}
