package {
import tevix.display.NativeMenu;
import tevix.display.Sprite;
import tevix.ui.ContextMenu;

// An interactive object keeps the menu script gives it; a value that is no
// menu is refused with a TypeError and the kept menu stays.
public class input_ContextMenu extends Sprite {
    public function input_ContextMenu() {
        var s:Sprite = new Sprite();
        addChild(s);
        trace("new: " + s.contextMenu);
        var menu:ContextMenu = new ContextMenu();
        s.contextMenu = menu;
        trace("context menu kept: " + (s.contextMenu === menu));
        var plain:NativeMenu = new NativeMenu();
        s.contextMenu = plain;
        trace("native menu kept: " + (s.contextMenu === plain));
        var o:Object = s;
        for each (var bad:* in [new Sprite(), "menu", 3]) {
            try {
                o.contextMenu = bad;
                trace("taken: " + bad);
            } catch (e:TypeError) {
                trace("refused " + e.errorID + ", kept " + (s.contextMenu === plain));
            }
        }
        o.contextMenu = undefined;
        trace("undefined: " + s.contextMenu);
        trace("others apart: " + this.contextMenu);
        trace("done");
    }
}
}
