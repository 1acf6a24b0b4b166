// The input events: pointer, keyboard, focus, touch and gesture. The player
// makes them with the event's local point in the target's space; stageX and
// stageY map it back through the target.
package tevix.events {

import tevix.display.InteractiveObject;
import tevix.geom.Point;
import tevix.utils.ByteArray;

use namespace player_internal;

public class MouseEvent extends Event {
    public static const CLICK:String = "click";
    public static const DOUBLE_CLICK:String = "doubleClick";
    public static const MOUSE_DOWN:String = "mouseDown";
    public static const MOUSE_MOVE:String = "mouseMove";
    public static const MOUSE_OUT:String = "mouseOut";
    public static const MOUSE_OVER:String = "mouseOver";
    public static const MOUSE_UP:String = "mouseUp";
    public static const RELEASE_OUTSIDE:String = "releaseOutside";
    public static const MOUSE_WHEEL:String = "mouseWheel";
    public static const ROLL_OUT:String = "rollOut";
    public static const ROLL_OVER:String = "rollOver";
    public static const MIDDLE_CLICK:String = "middleClick";
    public static const MIDDLE_MOUSE_DOWN:String = "middleMouseDown";
    public static const MIDDLE_MOUSE_UP:String = "middleMouseUp";
    public static const RIGHT_CLICK:String = "rightClick";
    public static const RIGHT_MOUSE_DOWN:String = "rightMouseDown";
    public static const RIGHT_MOUSE_UP:String = "rightMouseUp";
    public static const CONTEXT_MENU:String = "contextMenu";

    public var localX:Number;
    public var localY:Number;
    public var movementX:Number = 0;
    public var movementY:Number = 0;
    public var relatedObject:Object;
    public var ctrlKey:Boolean;
    public var altKey:Boolean;
    public var shiftKey:Boolean;
    public var buttonDown:Boolean;
    public var delta:int;
    public var commandKey:Boolean;
    public var controlKey:Boolean;
    public var clickCount:int;
    public var isRelatedObjectInaccessible:Boolean = false;

    public function MouseEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                               localX:Number = NaN, localY:Number = NaN, relatedObject:Object = null,
                               ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false,
                               buttonDown:Boolean = false, delta:int = 0, commandKey:Boolean = false,
                               controlKey:Boolean = false, clickCount:int = 0) {
        super(type, bubbles, cancelable);
        this.localX = localX;
        this.localY = localY;
        this.relatedObject = relatedObject;
        this.ctrlKey = ctrlKey;
        this.altKey = altKey;
        this.shiftKey = shiftKey;
        this.buttonDown = buttonDown;
        this.delta = delta;
        this.commandKey = commandKey;
        this.controlKey = controlKey;
        this.clickCount = clickCount;
    }

    // NaN with no local point; 0 when the target is not a display object.
    public function get stageX():Number { return stagePoint(true); }
    public function get stageY():Number { return stagePoint(false); }
    private function stagePoint(wantX:Boolean):Number {
        return GestureEvent.stageOf(target, localX, localY, wantX);
    }
    public function updateAfterEvent():void { requestUpdateAfterEvent(); }

    override public function clone():Event {
        var e:MouseEvent = new MouseEvent(type, bubbles, cancelable, localX, localY, relatedObject, ctrlKey, altKey,
                                          shiftKey, buttonDown, delta, commandKey, controlKey, clickCount);
        e.movementX = movementX;
        e.movementY = movementY;
        return e;
    }
    override public function toString():String {
        return formatToString("MouseEvent", "type", "bubbles", "cancelable", "eventPhase", "localX", "localY",
                              "stageX", "stageY", "relatedObject", "ctrlKey", "altKey", "shiftKey", "buttonDown",
                              "delta", "commandKey", "controlKey", "clickCount");
    }
}

public class KeyboardEvent extends Event {
    public static const KEY_DOWN:String = "keyDown";
    public static const KEY_UP:String = "keyUp";

    public var charCode:uint;
    public var keyCode:uint;
    public var keyLocation:uint;
    public var ctrlKey:Boolean;
    public var altKey:Boolean;
    public var shiftKey:Boolean;
    public var controlKey:Boolean;
    public var commandKey:Boolean;

    public function KeyboardEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                  charCode:uint = 0, keyCode:uint = 0, keyLocation:uint = 0,
                                  ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false,
                                  controlKey:Boolean = false, commandKey:Boolean = false) {
        super(type, bubbles, cancelable);
        this.charCode = charCode;
        this.keyCode = keyCode;
        this.keyLocation = keyLocation;
        this.ctrlKey = ctrlKey;
        this.altKey = altKey;
        this.shiftKey = shiftKey;
        this.controlKey = controlKey;
        this.commandKey = commandKey;
    }
    public function updateAfterEvent():void { requestUpdateAfterEvent(); }
    override public function clone():Event {
        return new KeyboardEvent(type, bubbles, cancelable, charCode, keyCode, keyLocation, ctrlKey, altKey,
                                 shiftKey, controlKey, commandKey);
    }
    override public function toString():String {
        return formatToString("KeyboardEvent", "type", "bubbles", "cancelable", "eventPhase", "charCode", "keyCode",
                              "keyLocation", "ctrlKey", "altKey", "shiftKey", "controlKey", "commandKey");
    }
}

public class FocusEvent extends Event {
    public static const FOCUS_IN:String = "focusIn";
    public static const FOCUS_OUT:String = "focusOut";
    public static const KEY_FOCUS_CHANGE:String = "keyFocusChange";
    public static const MOUSE_FOCUS_CHANGE:String = "mouseFocusChange";

    public var relatedObject:Object;
    public var shiftKey:Boolean;
    public var keyCode:uint;
    public var direction:String;
    public var isRelatedObjectInaccessible:Boolean = false;

    public function FocusEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                               relatedObject:Object = null, shiftKey:Boolean = false, keyCode:uint = 0,
                               direction:String = "none") {
        super(type, bubbles, cancelable);
        this.relatedObject = relatedObject;
        this.shiftKey = shiftKey;
        this.keyCode = keyCode;
        this.direction = direction;
    }
    override public function clone():Event {
        return new FocusEvent(type, bubbles, cancelable, relatedObject, shiftKey, keyCode, direction);
    }
    override public function toString():String {
        return formatToString("FocusEvent", "type", "bubbles", "cancelable", "eventPhase", "relatedObject",
                              "shiftKey", "keyCode", "direction");
    }
}

public class TouchEvent extends Event {
    public static const TOUCH_BEGIN:String = "touchBegin";
    public static const TOUCH_END:String = "touchEnd";
    public static const TOUCH_MOVE:String = "touchMove";
    public static const TOUCH_OUT:String = "touchOut";
    public static const TOUCH_OVER:String = "touchOver";
    public static const TOUCH_ROLL_OUT:String = "touchRollOut";
    public static const TOUCH_ROLL_OVER:String = "touchRollOver";
    public static const TOUCH_TAP:String = "touchTap";
    public static const PROXIMITY_BEGIN:String = "proximityBegin";
    public static const PROXIMITY_END:String = "proximityEnd";
    public static const PROXIMITY_MOVE:String = "proximityMove";
    public static const PROXIMITY_OUT:String = "proximityOut";
    public static const PROXIMITY_OVER:String = "proximityOver";
    public static const PROXIMITY_ROLL_OUT:String = "proximityRollOut";
    public static const PROXIMITY_ROLL_OVER:String = "proximityRollOver";

    public var touchPointID:int;
    public var isPrimaryTouchPoint:Boolean;
    public var localX:Number;
    public var localY:Number;
    public var sizeX:Number;
    public var sizeY:Number;
    public var pressure:Number;
    public var relatedObject:Object;
    public var ctrlKey:Boolean;
    public var altKey:Boolean;
    public var shiftKey:Boolean;
    public var commandKey:Boolean;
    public var controlKey:Boolean;
    public var timestamp:Number;
    public var touchIntent:String;
    public var isTouchPointCanceled:Boolean;
    public var isRelatedObjectInaccessible:Boolean = false;

    public function TouchEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                               touchPointID:int = 0, isPrimaryTouchPoint:Boolean = false,
                               localX:Number = NaN, localY:Number = NaN, sizeX:Number = NaN, sizeY:Number = NaN,
                               pressure:Number = NaN, relatedObject:Object = null, ctrlKey:Boolean = false,
                               altKey:Boolean = false, shiftKey:Boolean = false, commandKey:Boolean = false,
                               controlKey:Boolean = false, timestamp:Number = NaN, touchIntent:String = "unknown",
                               samples:Object = null, isTouchPointCanceled:Boolean = false) {
        super(type, bubbles, cancelable);
        this.touchPointID = touchPointID;
        this.isPrimaryTouchPoint = isPrimaryTouchPoint;
        this.localX = localX;
        this.localY = localY;
        this.sizeX = sizeX;
        this.sizeY = sizeY;
        this.pressure = pressure;
        this.relatedObject = relatedObject;
        this.ctrlKey = ctrlKey;
        this.altKey = altKey;
        this.shiftKey = shiftKey;
        this.commandKey = commandKey;
        this.controlKey = controlKey;
        this.timestamp = timestamp;
        this.touchIntent = touchIntent;
        this.isTouchPointCanceled = isTouchPointCanceled;
        if (samples != null) setSamples(samples as ByteArray);
    }

    // The pointer's samples since the last event, three floats each (x, y
    // and pressure); this device's touch input delivers none, nor tool
    // buttons.
    private var m_samples:Vector.<Number> = null;
    private var m_toolButtons:uint = 0;
    public function getSamples(buffer:ByteArray, append:Boolean = false):uint {
        if (buffer == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        if (!append) buffer.clear();
        if (m_samples == null) return 0;
        for (var i:int = 0; i < m_samples.length; i++) buffer.writeFloat(m_samples[i]);
        return uint(m_samples.length / 3);
    }
    public function isToolButtonDown(index:int):Boolean {
        return index >= 0 && index < 8 && (m_toolButtons & (1 << index)) != 0;
    }
    private function setSamples(bytes:ByteArray):void {
        if (bytes == null) PlayerGlue.throwError(TypeError, 2007, "bytes");
        var count:uint = uint(bytes.length / 4);
        var values:Vector.<Number> = new Vector.<Number>();
        for (var i:uint = 0; i < count; i++) values.push(bytes.readFloat());
        m_samples = values;
    }
    public function get stageX():Number { return GestureEvent.stageOf(target, localX, localY, true); }
    public function get stageY():Number { return GestureEvent.stageOf(target, localX, localY, false); }
    public function updateAfterEvent():void { requestUpdateAfterEvent(); }
    private function privateGetSamples(bytes:ByteArray):uint { return getSamples(bytes, false); }
    // The copy carries the samples too.
    override public function clone():Event {
        var samples:ByteArray = null;
        if (m_samples != null) {
            samples = new ByteArray();
            privateGetSamples(samples);
            samples.position = 0;
        }
        var e:TouchEvent = new TouchEvent(type, bubbles, cancelable, touchPointID, isPrimaryTouchPoint, localX, localY,
                                          sizeX, sizeY, pressure, relatedObject, ctrlKey, altKey, shiftKey,
                                          commandKey, controlKey, timestamp, touchIntent, samples,
                                          isTouchPointCanceled);
        e.m_toolButtons = m_toolButtons;
        return e;
    }
    override public function toString():String {
        return formatToString("TouchEvent", "type", "bubbles", "cancelable", "eventPhase", "touchPointID",
                              "isPrimaryTouchPoint", "localX", "localY", "stageX", "stageY", "sizeX", "sizeY",
                              "pressure", "relatedObject", "ctrlKey", "altKey", "shiftKey", "commandKey",
                              "controlKey", "timestamp", "touchIntent", "isTouchPointCanceled");
    }
}

public class GestureEvent extends Event {
    public static const GESTURE_TWO_FINGER_TAP:String = "gestureTwoFingerTap";

    public var phase:String;
    public var localX:Number;
    public var localY:Number;
    public var ctrlKey:Boolean;
    public var altKey:Boolean;
    public var shiftKey:Boolean;
    public var commandKey:Boolean;
    public var controlKey:Boolean;

    public function GestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                 phase:String = null, localX:Number = 0, localY:Number = 0,
                                 ctrlKey:Boolean = false, altKey:Boolean = false, shiftKey:Boolean = false,
                                 commandKey:Boolean = false, controlKey:Boolean = false) {
        super(type, bubbles, cancelable);
        this.phase = phase;
        this.localX = localX;
        this.localY = localY;
        this.ctrlKey = ctrlKey;
        this.altKey = altKey;
        this.shiftKey = shiftKey;
        this.commandKey = commandKey;
        this.controlKey = controlKey;
    }
    // The stage point of a local point of a display-object target.
    player_internal static function stageOf(target:Object, x:Number, y:Number, wantX:Boolean):Number {
        if (isNaN(x) || isNaN(y)) return NaN;
        if (!(target is InteractiveObject)) return 0;
        // Looked up by name: the display object's mapping is its own.
        var d:* = target;
        var p:* = d.localToGlobal(new Point(x, y));
        return wantX ? p.x : p.y;
    }
    public function get stageX():Number { return stageOf(target, localX, localY, true); }
    public function get stageY():Number { return stageOf(target, localX, localY, false); }
    public function updateAfterEvent():void { requestUpdateAfterEvent(); }
    override public function clone():Event {
        return new GestureEvent(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey,
                                commandKey, controlKey);
    }
    override public function toString():String {
        return formatToString("GestureEvent", "type", "bubbles", "cancelable", "phase", "localX", "localY",
                              "stageX", "stageY", "ctrlKey", "altKey", "shiftKey", "commandKey", "controlKey");
    }
}

public class PressAndTapGestureEvent extends GestureEvent {
    public static const GESTURE_PRESS_AND_TAP:String = "gesturePressAndTap";
    public var tapLocalX:Number;
    public var tapLocalY:Number;

    public function PressAndTapGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                            phase:String = null, localX:Number = 0, localY:Number = 0,
                                            tapLocalX:Number = 0, tapLocalY:Number = 0, ctrlKey:Boolean = false,
                                            altKey:Boolean = false, shiftKey:Boolean = false,
                                            commandKey:Boolean = false, controlKey:Boolean = false) {
        super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
        this.tapLocalX = tapLocalX;
        this.tapLocalY = tapLocalY;
    }
    public function get tapStageX():Number { return stageOf(target, tapLocalX, tapLocalY, true); }
    public function get tapStageY():Number { return stageOf(target, tapLocalX, tapLocalY, false); }
    override public function clone():Event {
        return new PressAndTapGestureEvent(type, bubbles, cancelable, phase, localX, localY, tapLocalX, tapLocalY,
                                           ctrlKey, altKey, shiftKey, commandKey, controlKey);
    }
    override public function toString():String {
        return formatToString("PressAndTapGestureEvent", "type", "bubbles", "cancelable", "phase", "localX",
                              "localY", "tapLocalX", "tapLocalY", "ctrlKey", "altKey", "shiftKey", "commandKey",
                              "controlKey");
    }
}

public class TransformGestureEvent extends GestureEvent {
    public static const GESTURE_PAN:String = "gesturePan";
    public static const GESTURE_ROTATE:String = "gestureRotate";
    public static const GESTURE_SWIPE:String = "gestureSwipe";
    public static const GESTURE_ZOOM:String = "gestureZoom";

    public var scaleX:Number;
    public var scaleY:Number;
    public var rotation:Number;
    public var offsetX:Number;
    public var offsetY:Number;

    public function TransformGestureEvent(type:String, bubbles:Boolean = true, cancelable:Boolean = false,
                                          phase:String = null, localX:Number = 0, localY:Number = 0,
                                          scaleX:Number = 1, scaleY:Number = 1, rotation:Number = 0,
                                          offsetX:Number = 0, offsetY:Number = 0, ctrlKey:Boolean = false,
                                          altKey:Boolean = false, shiftKey:Boolean = false,
                                          commandKey:Boolean = false, controlKey:Boolean = false) {
        super(type, bubbles, cancelable, phase, localX, localY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
        this.scaleX = scaleX;
        this.scaleY = scaleY;
        this.rotation = rotation;
        this.offsetX = offsetX;
        this.offsetY = offsetY;
    }
    override public function clone():Event {
        return new TransformGestureEvent(type, bubbles, cancelable, phase, localX, localY, scaleX, scaleY, rotation,
                                         offsetX, offsetY, ctrlKey, altKey, shiftKey, commandKey, controlKey);
    }
    override public function toString():String {
        return formatToString("TransformGestureEvent", "type", "bubbles", "cancelable", "phase", "localX", "localY",
                              "stageX", "stageY", "scaleX", "scaleY", "rotation", "offsetX", "offsetY", "ctrlKey",
                              "altKey", "shiftKey", "commandKey", "controlKey");
    }
}

// What raised or lowered the soft keyboard.
public final class SoftKeyboardTrigger {
    public static const CONTENT_TRIGGERED:String = "contentTriggered";
    public static const USER_TRIGGERED:String = "userTriggered";
}

public class SoftKeyboardEvent extends Event {
    public static const SOFT_KEYBOARD_ACTIVATE:String = "softKeyboardActivate";
    public static const SOFT_KEYBOARD_ACTIVATING:String = "softKeyboardActivating";
    public static const SOFT_KEYBOARD_DEACTIVATE:String = "softKeyboardDeactivate";

    private var m_relatedObject:InteractiveObject;
    private var m_triggerType:String;

    public function SoftKeyboardEvent(type:String, bubbles:Boolean, cancelable:Boolean,
                                      relatedObjectVal:InteractiveObject, triggerTypeVal:String) {
        super(type, bubbles, cancelable);
        m_relatedObject = relatedObjectVal;
        m_triggerType = triggerTypeVal;
    }
    public function get relatedObject():InteractiveObject { return m_relatedObject; }
    public function get triggerType():String { return m_triggerType; }
    override public function clone():Event {
        return new SoftKeyboardEvent(type, bubbles, cancelable, m_relatedObject, m_triggerType);
    }
    override public function toString():String {
        return formatToString("SoftKeyboardEvent", "type", "bubbles", "cancelable", "relatedObject", "triggerType");
    }
}


// The stage's interface turns: "orientationChanging" before (cancelable:
// preventing it keeps the orientation), "orientationChange" after.
public class StageOrientationEvent extends Event {
    public static const ORIENTATION_CHANGE:String = "orientationChange";
    public static const ORIENTATION_CHANGING:String = "orientationChanging";

    private var m_beforeOrientation:String;
    private var m_afterOrientation:String;

    public function StageOrientationEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                          beforeOrientation:String = null, afterOrientation:String = null) {
        super(type, bubbles, cancelable);
        m_beforeOrientation = beforeOrientation;
        m_afterOrientation = afterOrientation;
    }
    public function get beforeOrientation():String { return m_beforeOrientation; }
    public function get afterOrientation():String { return m_afterOrientation; }
    override public function clone():Event {
        return new StageOrientationEvent(type, bubbles, cancelable, m_beforeOrientation, m_afterOrientation);
    }
    override public function toString():String {
        return formatToString("StageOrientationEvent", "type", "bubbles", "cancelable", "beforeOrientation",
                              "afterOrientation");
    }
}

}
