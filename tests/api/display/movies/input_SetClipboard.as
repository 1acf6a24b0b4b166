package {
import tevix.desktop.Clipboard;
import tevix.desktop.ClipboardFormats;
import tevix.display.Sprite;
import tevix.system.System;

// System.setClipboard writes the general clipboard that Clipboard reads
// (application content may always write); null text is refused.
public class input_SetClipboard extends Sprite {
    public function input_SetClipboard() {
        try {
            System.setClipboard(null);
        } catch (e:TypeError) {
            trace("null: " + e.errorID);
        }
        var general:Clipboard = Clipboard.generalClipboard;
        System.setClipboard("copied \u00e9 text");
        trace("general: " + general.getData(ClipboardFormats.TEXT_FORMAT));
        System.setClipboard("");
        trace("empty: '" + general.getData(ClipboardFormats.TEXT_FORMAT) + "' formats [" + general.formats + "]");
        trace("done");
    }
}
}
