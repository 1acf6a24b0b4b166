package {
import tevix.display.MovieClip;
import tevix.events.EventDispatcher;
import tevix.system.Security;
import tevix.system.SecurityDomain;
import tevix.system.System;
import tevix.utils.Timer;

// Errors the player's classes throw, with their texts and details.
public class ErrorTexts extends MovieClip {
    public function ErrorTexts() {
        var self:MovieClip = this;
        var cases:Array = [
            function():void { new Timer(-5); },
            function():void { new EventDispatcher().addEventListener(null, function():void {}); },
            function():void { Security.allowDomain(); },
            function():void { System.exit(0); },
            function():void { new SecurityDomain(); },
            function():void { self.removeChild(new MovieClip()); },
            function():void { self.addChild(self); }
        ];
        for each (var f:Function in cases) {
            try {
                f();
                trace("no error");
            } catch (e:Error) {
                trace(e.name + " " + e.errorID + " " + e.message);
            }
        }
        trace(SecurityDomain.currentDomain === SecurityDomain.currentDomain);
    }
}
}
