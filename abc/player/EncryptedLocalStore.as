// Small named byte blobs of the application in protected storage. The
// natives answer result codes; here they become errors.
package tevix.data {

import tevix.errors.IOError;
import tevix.errors.IllegalOperationError;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;

[native("els_isSupported")]
internal native function storeSupported():Boolean;
[native("els_setItem")]
internal native function storeSet(name:String, data:ByteArray, stronglyBound:Boolean):uint;
[native("els_getItem")]
internal native function storeGet(name:String, out:ByteArray):uint;
[native("els_removeItem")]
internal native function storeRemove(name:String):uint;
[native("els_reset")]
internal native function storeReset():uint;

public class EncryptedLocalStore {
    public static function get isSupported():Boolean { return storeSupported(); }

    private static function check(code:uint):void {
        // 8: this player keeps no store (its API version is too old).
        if (code == 8) PlayerGlue.throwError(IllegalOperationError, 2014);
        // 1 and 2: the store could not be read or written; 3: none.
        if (code != 0) PlayerGlue.throwError(IOError, 2038);
    }
    private static function checkName(name:String):void {
        PlayerGlue.checkPrivilege("fileAppstore");
        if (name == null) PlayerGlue.throwError(ArgumentError, 2007, "name");
        if (name == "") PlayerGlue.throwError(ArgumentError, 2004);
    }

    public static function setItem(name:String, data:ByteArray, stronglyBound:Boolean = false):void {
        checkName(name);
        if (data == null) PlayerGlue.throwError(ArgumentError, 2007, "data");
        check(storeSet(name, data, stronglyBound));
    }
    // A missing item leaves the array untouched: null (as an empty item does).
    public static function getItem(name:String):ByteArray {
        checkName(name);
        var out:ByteArray = new ByteArray();
        check(storeGet(name, out));
        return out.length == 0 ? null : out;
    }
    public static function removeItem(name:String):void {
        checkName(name);
        check(storeRemove(name));
    }
    public static function reset():void {
        PlayerGlue.checkPrivilege("fileAppstore");
        check(storeReset());
    }
}

}
