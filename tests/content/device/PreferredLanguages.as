// qel: --frames 1 --device @DIR@/languages-device.txt
package {
import tevix.display.Sprite;
import tevix.system.Capabilities;

// The device's preferred languages reach content as language tags: each
// entry parsed (a script its language or region implies added where the
// tag carries one), entries that are no tag left out; the capabilities
// language is the first one's language and script.
public class PreferredLanguages extends Sprite {
    public function PreferredLanguages() {
        trace("languages: " + Capabilities.languages.join(";"));
        trace("language: " + Capabilities.language);
        var server:String = Capabilities.serverString;
        trace("server L and LS: " + server.match(/&L=[^&]*/)[0] + " " + server.match(/&LS=[^&]*/)[0]);
    }
}
}
