// ExternalInterface with no container: not available, call and addCallback
// refused with Error 2067; the encoders of its message format are not
// content's (the bridge test external_encoders_test.cpp runs them).
package {
import tevix.display.Sprite;
import tevix.events.player_internal;
import tevix.external.ExternalInterface;
import tevix.utils.getQualifiedClassName;

public class ExternalCalls extends Sprite {
  public function ExternalCalls() {
    trace("available", ExternalInterface.available, "objectID", ExternalInterface.objectID,
          "marshallExceptions", ExternalInterface.marshallExceptions);
    var calls:Array = [
      function():* { return ExternalInterface.call("f", 1, "two"); },
      function():* { return ExternalInterface.call(null); },
      function():void { ExternalInterface.addCallback("g", function():void {}); },
      function():void { ExternalInterface.addCallback(null, null); }
    ];
    for (var i:int = 0; i < calls.length; i++) {
      try {
        trace(i, "returned", calls[i]());
      } catch (e:Error) {
        trace(i, getQualifiedClassName(e), e.errorID);
      }
    }

    // The message format's encoders are the player's own.
    try {
      trace("encoder", ExternalInterface.player_internal::_toXML(1));
    } catch (e:Error) {
      trace("encoder", getQualifiedClassName(e), e.errorID);
    }
  }
}
}
