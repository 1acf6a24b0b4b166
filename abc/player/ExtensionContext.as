// Native extensions: an ExtensionContext is one context of an extension the
// application's bundle carries, through which script calls the functions
// its native code publishes. The records, the libraries and the calls are
// natives; the errors are thrown here from the call's status.
package tevix.external {

import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.filesystem.File;

use namespace player_internal;

[native("appext_create")]
internal native function extCreate(extensionID:String, contextType:String):int;
[native("appext_call")]
internal native function extCall(handle:int, functionName:String, args:Array):*;
[native("appext_status")]
internal native function extStatus():int;
[native("appext_dispose")]
internal native function extDispose(handle:int):void;
[native("appext_directory")]
internal native function extDirectory(extensionID:String):String;

public final class ExtensionContext extends EventDispatcher {
    private static var s_making:Boolean = false;
    private var m_handle:int = -1;
    private var m_disposed:Boolean = false;
    private var m_data:Object = null;

    public function ExtensionContext() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "ExtensionContext");
        super();
    }

    // Null when the application carries no such extension, or its native
    // library cannot be loaded.
    public static function createExtensionContext(extensionID:String, contextType:String):ExtensionContext {
        var handle:int = extCreate(extensionID, contextType);
        if (handle < 0) return null;
        s_making = true;
        var c:ExtensionContext;
        try {
            c = new ExtensionContext();
        } finally {
            s_making = false;
        }
        c.m_handle = handle;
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
    }

    public function get actionScriptData():Object { return m_data; }
    public function set actionScriptData(value:Object):void { m_data = value; }
}

}
