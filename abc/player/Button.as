// SimpleButton: four state objects, one of which the button shows as its
// only child as the pointer moves over it and presses it; the hit-test state
// is where the pointer finds the button. A button a timeline places builds
// its states from its character's records.
package tevix.display {

import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.media.SoundTransform;

use namespace player_internal;

[native(cls="SimpleButtonClass", instance="SimpleButtonObject", methods="auto")]
public class SimpleButton extends InteractiveObject {
    // The native side reads these four and the two flags below.
    private var m_up:DisplayObject = null;
    private var m_over:DisplayObject = null;
    private var m_down:DisplayObject = null;
    private var m_hit:DisplayObject = null;
    private var m_enabled:Boolean = true;
    // -1 until script sets it: the character's flag answers.
    private var m_trackAsMenu:int = -1;

    public function SimpleButton(upState:DisplayObject = null, overState:DisplayObject = null,
                                 downState:DisplayObject = null, hitTestState:DisplayObject = null) {
        var built:Array = buildStates();
        if (built != null) {
            m_up = single(built[0]);
            m_over = single(built[1]);
            m_down = single(built[2]);
            m_hit = single(built[3]);
            showState(1, false);
        }
        if (upState != null) this.upState = upState;
        if (overState != null) this.overState = overState;
        if (downState != null) this.downState = downState;
        if (hitTestState != null) this.hitTestState = hitTestState;
    }

    // A state of one record is that record's object; more (or none) stay in
    // the sprite that holds them in depth order.
    private static function single(s:Sprite):DisplayObject {
        if (s.numChildren != 1) return s;
        var only:DisplayObject = s.getChildAt(0);
        s.unlinkChild(only);
        return only;
    }

    // The sprites of the up, over, down and hit states with the records'
    // objects placed in them; null for a button without records.
    private native function buildStates():Array;
    // Shows a state (1 up, 2 over, 3 down, 4 over while pressed elsewhere):
    // the state's object becomes the only child. Not forced, nothing is done
    // when it already is.
    private native function showState(state:int, forced:Boolean):void;
    // The state the button shows now.
    private native function get shownState():int;
    // The track-as-menu flag of the button's character (false without one).
    private native function get characterMenu():Boolean;

    public function get upState():DisplayObject { return m_up; }
    public function set upState(value:DisplayObject):void {
        m_up = value;
        if (shownState == 1) showState(1, true);
    }
    public function get overState():DisplayObject { return m_over; }
    public function set overState(value:DisplayObject):void {
        m_over = value;
        if (shownState == 2) showState(2, true);
        if (shownState == 4) showState(4, true);
    }
    public function get downState():DisplayObject { return m_down; }
    public function set downState(value:DisplayObject):void {
        m_down = value;
        if (shownState == 3) showState(3, true);
    }
    // Read by the hit test; what is shown does not change.
    public function get hitTestState():DisplayObject { return m_hit; }
    public function set hitTestState(value:DisplayObject):void { m_hit = value; }

    public function get enabled():Boolean { return m_enabled; }
    public function set enabled(value:Boolean):void { m_enabled = value; }
    public function get useHandCursor():Boolean { return (inputBits & 16) != 0; }
    public function set useHandCursor(value:Boolean):void { inputBits = value ? (inputBits | 16) : (inputBits & ~16); }

    // One sound mix for every button of the player (PlayerGlue's), in whole
    // hundredths.
    public function get soundTransform():SoundTransform { return SoundTransform.transformOfHundredths(PlayerGlue.buttonSoundMix); }
    public function set soundTransform(value:SoundTransform):void {
        if (value == null) PlayerGlue.throwError(TypeError, 2007, "sndTransform");
        PlayerGlue.buttonSoundMix = SoundTransform.hundredthsOf(value);
    }
    public function get trackAsMenu():Boolean { return m_trackAsMenu < 0 ? characterMenu : m_trackAsMenu == 1; }
    public function set trackAsMenu(value:Boolean):void { m_trackAsMenu = value ? 1 : 0; }
}

}
