package {
import tevix.desktop.NativeApplication;
import tevix.display.MovieClip;
import tevix.events.Event;
import tevix.events.InvokeEvent;

// Traces the native application's life-cycle events it hears. Its launch
// arguments steer it: "exit=N" ends the run with code N on the next frame,
// "bg" turns execute-in-background on, "bgoff=N" turns it off again on
// frame N.
public class HostLifecycle extends MovieClip {
    private var m_frames:int = 0;
    private var m_exitCode:int = -1;
    private var m_backgroundOffAt:int = -1;

    public function HostLifecycle() {
        var app:NativeApplication = NativeApplication.nativeApplication;
        app.addEventListener(InvokeEvent.INVOKE, onInvoke);
        app.addEventListener("suspend", onEvent);
        app.addEventListener("exiting", onEvent);
        addEventListener(Event.ENTER_FRAME, onFrame);
        trace("constructed autoExit " + app.autoExit + " runtime " + app.runtimeVersion);
    }

    private function onInvoke(e:InvokeEvent):void {
        trace("invoke " + e.reason + " [" + e.arguments.join(",") + "]");
        for each (var a:String in e.arguments) {
            if (a.indexOf("exit=") == 0) m_exitCode = int(a.substr(5));
            if (a.indexOf("bgoff=") == 0) m_backgroundOffAt = int(a.substr(6));
            if (a == "bg") {
                NativeApplication.nativeApplication.executeInBackground = true;
                trace("executeInBackground " + NativeApplication.nativeApplication.executeInBackground);
            }
        }
    }

    private function onEvent(e:Event):void { trace(e.type + " cancelable " + e.cancelable); }

    private function onFrame(e:Event):void {
        m_frames++;
        if (m_frames == m_backgroundOffAt) {
            trace("frame " + m_frames + " executeInBackground off");
            NativeApplication.nativeApplication.executeInBackground = false;
        }
        if (m_exitCode >= 0 && m_frames >= 2) {
            trace("frame " + m_frames + " exit " + m_exitCode);
            NativeApplication.nativeApplication.exit(m_exitCode);
        }
    }
}
}
