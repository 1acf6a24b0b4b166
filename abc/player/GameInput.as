// Game controllers: declared, but this device has none. isSupported is
// false, there are no devices, and no event of the API is ever dispatched.
package tevix.ui {

import tevix.events.EventDispatcher;
import tevix.utils.ByteArray;

public final class GameInputControlType {
    public static const MOVEMENT:String = "movement";
    public static const ROTATION:String = "rotation";
    public static const DIRECTION:String = "direction";
    public static const ACCELERATION:String = "acceleration";
    public static const BUTTON:String = "button";
    public static const TRIGGER:String = "trigger";
}

public final class GameInputHand {
    public static const RIGHT:String = "right";
    public static const LEFT:String = "left";
    public static const UNKNOWN:String = "unknown";
}

public final class GameInputFinger {
    public static const THUMB:String = "thumb";
    public static const INDEX:String = "index";
    public static const MIDDLE:String = "middle";
    public static const UNKNOWN:String = "unknown";
}

public final class GameInput extends EventDispatcher {
    public static function get isSupported():Boolean { return false; }
    public static function get numDevices():int { return 0; }
    public static function getDeviceAt(index:int):GameInputDevice { return null; }
}

public final class GameInputDevice extends EventDispatcher {
    public static const MAX_BUFFER_SIZE:int = 4800;
    public function get numControls():int { return 0; }
    public function getControlAt(index:int):GameInputControl { return null; }
    public function startCachingSamples(numSamples:int, controls:Vector.<String>):void {}
    public function stopCachingSamples():void {}
    public function getCachedSamples(data:ByteArray, append:Boolean = false):int { return 0; }
    public function get sampleInterval():int { return 0; }
    public function set sampleInterval(value:int):void {}
    public function get enabled():Boolean { return false; }
    public function set enabled(value:Boolean):void {}
    public function get id():String { return null; }
    public function get name():String { return null; }
}

public final class GameInputControl extends EventDispatcher {
    public function get numValues():int { return 0; }
    public function get index():int { return 0; }
    public function getValueAt(index:int = 0):Number { return 0; }
    public function get relative():Boolean { return false; }
    public function get type():String { return "button"; }
    public function get hand():String { return "unknown"; }
    public function get finger():String { return "unknown"; }
    public function get device():GameInputDevice { return null; }
}

}
