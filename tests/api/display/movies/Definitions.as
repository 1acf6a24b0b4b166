package {
import tevix.display.MovieClip;
import tevix.system.ApplicationDomain;
import tevix.utils.getDefinitionByName;

// Names of the movie, of the player's block and of the VM's block resolve
// through getDefinitionByName and the current domain; others do not.
public class Definitions extends MovieClip {
    public function Definitions() {
        var names:Array = ["Definitions", "tevix.utils.Timer", "tevix.events::Event",
                           "tevix.display.Sprite", "Array", "tevix.utils.ByteArray", "trace"];
        for each (var n:String in names) {
            var d:Object = getDefinitionByName(n);
            trace(n + " -> " + (d is Class ? "class" : typeof d) + " same " + (ApplicationDomain.currentDomain.getDefinition(n) === d) +
                  " has " + ApplicationDomain.currentDomain.hasDefinition(n));
        }
        for each (var bad:String in ["nope.Missing", "Missing", "Helper", "", "tevix.utils."]) {
            try {
                getDefinitionByName(bad);
                trace(bad + " resolved?");
            } catch (e:ReferenceError) {
                trace("'" + bad + "' " + e.errorID + " has " + ApplicationDomain.currentDomain.hasDefinition(bad));
            }
        }
    }
}
}

// File-private: not reachable by name.
class Helper {}
