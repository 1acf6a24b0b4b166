// Native extensions: an ExtensionContext is one context of an extension the
// application's bundle carries, through which script calls the functions
// its native code publishes. The records, the libraries and the calls are
// natives; the errors are thrown here from the call's status.
package tevix.external {

import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.StatusEvent;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.filesystem.File;
import tevix.utils.Dictionary;
import tevix.utils.Timer;

use namespace player_internal;

[native("appext_create")]
internal native function extCreate(owner:Object, extensionID:String, contextType:String):int;
[native("appext_call")]
internal native function extCall(handle:int, functionName:String, args:Array):*;
[native("appext_status")]
internal native function extStatus():int;
[native("appext_dispose")]
internal native function extDispose(handle:int):void;
[native("appext_sweep")]
internal native function extSweep():int;
[native("appext_takeStatus")]
internal native function extTakeStatus():Array;
[native("appext_directory")]
internal native function extDirectory(extensionID:String):String;

public final class ExtensionContext extends EventDispatcher {
    private static var s_making:Boolean = false;
    private var m_handle:int = -1;
    private var m_disposed:Boolean = false;
    private var m_data:Object = null;

    // The contexts not yet disposed, held weakly (a context script lets go
    // of is disposed once it is collected), and while there are any the
    // poll that hands them the status events their native code dispatched
    // and has the collected ones disposed.
    private static var s_live:Dictionary = new Dictionary(true);
    private static var s_poll:Timer = null;

    private static function deliverStatus(e:TimerEvent):void {
        var list:Array = extTakeStatus();
        if (list != null) {
            // The live contexts by handle, found once for the whole list.
            var byHandle:Object = {};
            for (var k:* in s_live) {
                var live:ExtensionContext = k as ExtensionContext;
                if (live != null) byHandle[live.m_handle] = live;
            }
            for (var i:int = 0; i + 2 < list.length; i += 3) {
                var c:ExtensionContext = byHandle[list[i]];
                if (c != null && !c.m_disposed)
                    c.dispatchEvent(new StatusEvent(StatusEvent.STATUS, false, false, list[i + 1], list[i + 2]));
            }
        }
        if (extSweep() == 0) stopPoll();
    }
    private static function stopPoll():void {
        if (s_poll == null) return;
        s_poll.stop();
        s_poll.removeEventListener(TimerEvent.TIMER, deliverStatus);
        s_poll = null;
    }

    public function ExtensionContext() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "ExtensionContext");
        super();
    }

    // Null when the application carries no such extension, or its native
    // library cannot be loaded.
    public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext {
        s_making = true;
        var c:ExtensionContext;
        try {
            c = new ExtensionContext();
        } finally {
            s_making = false;
        }
        var handle:int = extCreate(c, extensionID, contextType);
        if (handle < 0) return null;
        c.m_handle = handle;
        s_live[c] = true;
        if (s_poll == null) {
            s_poll = Timer.paced(1);
            s_poll.addEventListener(TimerEvent.TIMER, deliverStatus);
            s_poll.start();
        }
        return c;
    }

    public static function getExtensionDirectory(extensionID:String):File {
        if (extensionID == null) PlayerGlue.throwError(TypeError, 2007, "extensionID");
        var dir:String = extDirectory(extensionID);
        if (dir == null) PlayerGlue.throwError(ArgumentError, 1508, "extensionID");
        return new File(dir);
    }

    public function call(functionName:String, ...args):Object {
        var result:* = extCall(m_handle, functionName, args);
        switch (extStatus()) {
        case 3500: PlayerGlue.throwError(ArgumentError, 3500, functionName); break;
        case 3501: PlayerGlue.throwError(IllegalOperationError, 3501); break;
        case 3502: PlayerGlue.throwError(IllegalOperationError, 3502); break;
        case 3503: PlayerGlue.throwError(IllegalOperationError, 3503); break;
        }
        return result;
    }

    public function dispose():void {
        if (m_disposed) return;
        m_disposed = true;
        extDispose(m_handle);
        delete s_live[this];
    }

    public function get actionScriptData():Object { return m_data; }
    public function set actionScriptData(value:Object):void { m_data = value; }
}

}
