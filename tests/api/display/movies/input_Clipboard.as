package {
import tevix.desktop.Clipboard;
import tevix.desktop.ClipboardFormats;
import tevix.desktop.ClipboardTransferMode;
import tevix.display.NativeMenu;
import tevix.display.NativeMenuItem;
import tevix.display.Sprite;
import tevix.events.ContextMenuEvent;
import tevix.events.MouseEvent;
import tevix.ui.ContextMenu;
import tevix.ui.ContextMenuItem;

// Private clipboards through their formats, transfer modes, deferred
// handlers and errors; the menus' fixed answers; then the general
// clipboard: a click on the stage reads what the host pasted and copies
// text back. "done" ends the run.
public class input_Clipboard extends Sprite {
    private static const TEXT:String = ClipboardFormats.TEXT_FORMAT;

    public function input_Clipboard() {
        var c:Clipboard = new Clipboard();
        trace("new: formats [" + c.formats + "] text " + c.hasFormat(TEXT) + " promises " + c.supportsFilePromise);
        trace("text " + c.setData(TEXT, "abc") + " reads " + c.getData(TEXT) + " formats [" + c.formats + "]");
        trace("html " + c.setData(ClipboardFormats.HTML_FORMAT, "<b>b</b>") + " reads " +
              c.getData(ClipboardFormats.HTML_FORMAT) + " formats [" + c.formats + "]");
        trace("custom " + c.setData("custom", {a: 1}, false) + " clone " + c.getData("custom", ClipboardTransferMode.CLONE_ONLY) +
              " original " + c.getData("custom", ClipboardTransferMode.ORIGINAL_ONLY));
        trace("unmapped system format " + c.setData("qel:nothing", "x") + " promise list " +
              c.setData(ClipboardFormats.FILE_PROMISE_LIST_FORMAT, []));
        var other:Clipboard = new Clipboard();
        trace("another private one reads " + other.getData(TEXT));
        try {
            other.getData(TEXT, "sideways");
        } catch (e:Error) {
            trace("mode: " + e.message);
        }
        trace("a text read never looks at the mode: " + c.getData(TEXT, "sideways"));
        var calls:int = 0;
        other.setDataHandler(TEXT, function():String { return "made " + (++calls); });
        trace("deferred: " + other.getData(TEXT) + ", " + other.getData(TEXT));
        other.setDataHandler(TEXT, function():String { throw new Error("handler fails"); });
        trace("after a failing handler: " + other.getData(TEXT));
        for each (var bad:Array in [[null, "x"], [TEXT, null]]) {
            try {
                c.setData(bad[0], bad[1]);
            } catch (e:TypeError) {
                trace("null " + (bad[0] == null ? "format" : "data") + ": " + e.errorID);
            }
        }
        c.clear();
        trace("cleared: '" + c.getData(TEXT) + "' formats [" + c.formats + "]");
        trace("general is one object " + (Clipboard.generalClipboard === Clipboard.generalClipboard) +
              ", reads before the paste " + Clipboard.generalClipboard.getData(TEXT));

        var item:ContextMenuItem = new ContextMenuItem("Hello");
        var menu:ContextMenu = new ContextMenu();
        trace("menus " + NativeMenu.isSupported + " " + ContextMenu.isSupported + " add " +
              new NativeMenu().addItem(new NativeMenuItem("x")) + " index " + menu.getItemIndex(item) + " items " +
              menu.numItems + " selectAll " + menu.clipboardItems.selectAll + " caption " + item.caption + " " +
              new NativeMenuItem("a"));
        var ev:ContextMenuEvent = new ContextMenuEvent(ContextMenuEvent.MENU_ITEM_SELECT, false, false, this, this);
        trace(ev.type + " " + (ev.mouseTarget === this) + " " + (ContextMenuEvent(ev.clone()).contextMenuOwner === this));

        stage.addEventListener(MouseEvent.CLICK, clicked);
    }

    private function clicked(e:MouseEvent):void {
        var general:Clipboard = Clipboard.generalClipboard;
        trace("pasted: " + general.getData(TEXT) + " formats [" + general.formats + "]");
        general.setData(TEXT, "copied");
        trace("general now " + general.getData(TEXT));
        trace("done");
    }
}
}
