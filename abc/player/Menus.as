// Native and context menus. This device shows no menus: the classes answer
// their fixed values (nothing kept, nothing supported), so content that
// builds menus runs unchanged. ContextMenuEvent carries a menu selection.
package tevix.events {

import tevix.display.InteractiveObject;

public class ContextMenuEvent extends Event {
    public static const MENU_ITEM_SELECT:String = "menuItemSelect";
    public static const MENU_SELECT:String = "menuSelect";

    private var m_mouseTarget:InteractiveObject;
    private var m_owner:InteractiveObject;
    private var m_inaccessible:Boolean = false;

    public function ContextMenuEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                     mouseTarget:InteractiveObject = null, contextMenuOwner:InteractiveObject = null) {
        super(type, bubbles, cancelable);
        m_mouseTarget = mouseTarget;
        m_owner = contextMenuOwner;
    }
    public function get mouseTarget():InteractiveObject { return m_mouseTarget; }
    public function set mouseTarget(value:InteractiveObject):void { m_mouseTarget = value; }
    public function get contextMenuOwner():InteractiveObject { return m_owner; }
    public function set contextMenuOwner(value:InteractiveObject):void { m_owner = value; }
    public function get isMouseTargetInaccessible():Boolean { return m_inaccessible; }
    public function set isMouseTargetInaccessible(value:Boolean):void { m_inaccessible = value; }
    override public function clone():Event { return new ContextMenuEvent(type, bubbles, cancelable, m_mouseTarget, m_owner); }
    override public function toString():String {
        return formatToString("ContextMenuEvent", "type", "bubbles", "cancelable", "eventPhase", "mouseTarget",
                              "contextMenuOwner");
    }
}

}

package tevix.display {

import tevix.events.EventDispatcher;

public class NativeMenu extends EventDispatcher {
    public function NativeMenu() {}
    public static function get isSupported():Boolean { return false; }
    public function get parent():NativeMenu { return null; }
    public function get numItems():int { return 0; }
    public function get items():Array { return null; }
    public function set items(value:Array):void {}
    public function addItem(item:NativeMenuItem):NativeMenuItem { return null; }
    public function addItemAt(item:NativeMenuItem, index:int):NativeMenuItem { return null; }
    public function addSubmenu(submenu:NativeMenu, label:String):NativeMenuItem { return null; }
    public function addSubmenuAt(submenu:NativeMenu, index:int, label:String):NativeMenuItem { return null; }
    public function containsItem(item:NativeMenuItem):Boolean { return false; }
    public function getItemAt(index:int):NativeMenuItem { return null; }
    public function getItemByName(name:String):NativeMenuItem { return null; }
    public function getItemIndex(item:NativeMenuItem):int { return -1; }
    public function removeItem(item:NativeMenuItem):NativeMenuItem { return null; }
    public function removeItemAt(index:int):NativeMenuItem { return null; }
    public function removeAllItems():void {}
    public function setItemIndex(item:NativeMenuItem, index:int):void {}
    public function display(stage:Stage, stageX:Number, stageY:Number):void {}
    public function dispatchContextMenuSelect(event:Object):Boolean { return false; }
    public function clone():NativeMenu { return new NativeMenu(); }
}

public class NativeMenuItem extends EventDispatcher {
    public function NativeMenuItem(label:String = "", isSeparator:Boolean = false) {}
    public function get menu():NativeMenu { return null; }
    public function get name():String { return null; }
    public function set name(value:String):void {}
    public function get label():String { return null; }
    public function set label(value:String):void {}
    public function get keyEquivalent():String { return null; }
    public function set keyEquivalent(value:String):void {}
    public function get keyEquivalentModifiers():Array { return null; }
    public function set keyEquivalentModifiers(value:Array):void {}
    public function get mnemonicIndex():int { return 0; }
    public function set mnemonicIndex(value:int):void {}
    public function get submenu():NativeMenu { return null; }
    public function set submenu(value:NativeMenu):void {}
    public function get data():Object { return null; }
    public function set data(value:Object):void {}
    public function get isSeparator():Boolean { return false; }
    public function get checked():Boolean { return false; }
    public function set checked(value:Boolean):void {}
    public function get enabled():Boolean { return false; }
    public function set enabled(value:Boolean):void {}
    public function clone():NativeMenuItem { return new NativeMenuItem(); }
    public function toString():String {
        return "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]";
    }
}

}

package tevix.ui {

import tevix.display.NativeMenu;
import tevix.display.NativeMenuItem;
import tevix.display.Stage;
import tevix.net.URLRequest;

public final class ContextMenuBuiltInItems {
    public function ContextMenuBuiltInItems() {}
    public function get save():Boolean { return false; }
    public function set save(value:Boolean):void {}
    public function get zoom():Boolean { return false; }
    public function set zoom(value:Boolean):void {}
    public function get quality():Boolean { return false; }
    public function set quality(value:Boolean):void {}
    public function get play():Boolean { return false; }
    public function set play(value:Boolean):void {}
    public function get loop():Boolean { return false; }
    public function set loop(value:Boolean):void {}
    public function get rewind():Boolean { return false; }
    public function set rewind(value:Boolean):void {}
    public function get forwardAndBack():Boolean { return false; }
    public function set forwardAndBack(value:Boolean):void {}
    public function get print():Boolean { return false; }
    public function set print(value:Boolean):void {}
    public function clone():ContextMenuBuiltInItems { return new ContextMenuBuiltInItems(); }
}

public final class ContextMenuClipboardItems {
    public function ContextMenuClipboardItems() {}
    public function get cut():Boolean { return false; }
    public function set cut(value:Boolean):void {}
    public function get copy():Boolean { return false; }
    public function set copy(value:Boolean):void {}
    public function get paste():Boolean { return false; }
    public function set paste(value:Boolean):void {}
    public function get clear():Boolean { return false; }
    public function set clear(value:Boolean):void {}
    public function get selectAll():Boolean { return false; }
    public function set selectAll(value:Boolean):void {}
    public function clone():ContextMenuClipboardItems { return null; }
}

public final class ContextMenu extends NativeMenu {
    // The custom items content lists: kept (though never shown), since
    // content pushes its items onto this array as it builds the menu.
    private var m_customItems:Array = [];
    public function ContextMenu() {}
    public static function get isSupported():Boolean { return false; }
    public function hideBuiltInItems():void {}
    public function get builtInItems():ContextMenuBuiltInItems { return new ContextMenuBuiltInItems(); }
    public function set builtInItems(value:ContextMenuBuiltInItems):void {}
    public function get customItems():Array { return m_customItems; }
    public function set customItems(value:Array):void { m_customItems = value; }
    public function get link():URLRequest { return null; }
    public function set link(value:URLRequest):void {}
    public function get clipboardMenu():Boolean { return false; }
    public function set clipboardMenu(value:Boolean):void {}
    public function get clipboardItems():ContextMenuClipboardItems { return new ContextMenuClipboardItems(); }
    public function set clipboardItems(value:ContextMenuClipboardItems):void {}
    override public function display(stage:Stage, stageX:Number, stageY:Number):void {}
    override public function clone():NativeMenu { return new ContextMenu(); }
}

public final class ContextMenuItem extends NativeMenuItem {
    public function ContextMenuItem(caption:String, separatorBefore:Boolean = false, enabled:Boolean = true,
                                    visible:Boolean = true) {
        super(caption);
    }
    public function get caption():String { return null; }
    public function set caption(value:String):void {}
    public function get separatorBefore():Boolean { return false; }
    public function set separatorBefore(value:Boolean):void {}
    public function get visible():Boolean { return false; }
    public function set visible(value:Boolean):void {}
    override public function clone():NativeMenuItem { return new ContextMenuItem(label); }
}

}
