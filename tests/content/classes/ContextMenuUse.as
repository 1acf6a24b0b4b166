package {
import tevix.display.Sprite;
import tevix.events.ContextMenuEvent;
import tevix.ui.ContextMenu;
import tevix.ui.ContextMenuItem;

// A context menu built the way content builds one: this device shows no
// menus, but the custom items content pushes are kept, so the building
// runs through; the other members keep their fixed answers.
public class ContextMenuUse extends Sprite {
  public function ContextMenuUse() {
    var menu:ContextMenu = new ContextMenu();
    menu.hideBuiltInItems();
    var item:ContextMenuItem = new ContextMenuItem("About", true);
    item.addEventListener(ContextMenuEvent.MENU_ITEM_SELECT, function(e:ContextMenuEvent):void {});
    menu.customItems.push(item);
    menu.customItems.push(new ContextMenuItem("Version 1"));
    contextMenu = menu;
    trace("supported " + ContextMenu.isSupported);
    trace("custom items " + menu.customItems.length + ", first is ours " + (menu.customItems[0] == item));
    trace("assigned " + (contextMenu == menu));
    trace("item " + [item.caption, item.separatorBefore, item.enabled, item.visible]);
    trace("menu " + [menu.numItems, menu.items, menu.link, menu.clipboardMenu, menu.builtInItems.print,
                     menu.clipboardItems.selectAll]);
    var other:Array = [new ContextMenuItem("x")];
    menu.customItems = other;
    trace("replaced " + (menu.customItems == other));
    trace("clone " + ContextMenu(menu.clone()).customItems.length);
  }
}
}
