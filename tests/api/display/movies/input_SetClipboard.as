package {
import tevix.desktop.Clipboard;
import tevix.desktop.ClipboardFormats;
import tevix.display.Sprite;
import tevix.system.System;

// System.setClipboard hands its text to the legacy text clipboard, which
// holds nothing on this platform: the general clipboard that Clipboard
// reads keeps its text. Null text is refused.
public class input_SetClipboard extends Sprite {
    public function input_SetClipboard() {
        try {
            System.setClipboard(null);
        } catch (e:TypeError) {
            trace("null: " + e.errorID);
        }
        var general:Clipboard = Clipboard.generalClipboard;
        general.setData(ClipboardFormats.TEXT_FORMAT, "kept");
        System.setClipboard("copied \u00e9 text");
        trace("general: " + general.getData(ClipboardFormats.TEXT_FORMAT));
        System.setClipboard("");
        trace("empty: '" + general.getData(ClipboardFormats.TEXT_FORMAT) + "' formats [" + general.formats + "]");
        trace("done");
    }
}
}
