// qel: --frames 60 --input @DIR@/loaded-click.txt
package {
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.MouseEvent;
import tevix.filesystem.File;
import tevix.net.URLRequest;
import tevix.system.Security;
// A click over a loaded movie's box targets the box. The event's path runs
// up through the loader to this root only when the loaded movie's code and
// this one's may script each other: the child loaded by its file URL is
// in a sandbox of its own, so its click stays inside it; the one loaded
// from beside this movie shares the sandbox, so this root hears its click
// in capture and bubbling. With mouseChildren off on the loaders, the
// loader is the target and the children hear nothing. Roll-overs take
// the same cut.
public class LoadedClick extends Sprite {
  private var frame:int = 0;
  private var loaders:Array = [];
  public function LoadedClick() {
    trace("root sandbox " + Security.sandboxType);
    name = "root";
    var file:File = File.applicationDirectory.resolvePath("LoadedClickChild.swf");
    load("fileLoader", "file://" + file.nativePath, 0);
    load("nearLoader", "LoadedClickChild.swf", 150);
    var heard:Function = function (e:MouseEvent):void {
      trace("  root " + e.type + " target " + e.target.name + " current " + e.currentTarget.name + " phase " + e.eventPhase);
    };
    addEventListener(MouseEvent.CLICK, heard);
    addEventListener(MouseEvent.CLICK, heard, true);
    addEventListener(MouseEvent.MOUSE_DOWN, function (e:MouseEvent):void {
      trace("down at " + e.stageX + "," + e.stageY + ": target " + e.target.name);
    });
    for each (var l:Loader in loaders) l.addEventListener(MouseEvent.CLICK, heard);
    // Roll-overs reach the ancestors that share the target's sandbox only.
    var rolled:Function = function (e:MouseEvent):void {
      trace("  root " + e.type + " at " + e.currentTarget.name);
    };
    addEventListener(MouseEvent.ROLL_OVER, rolled);
    for each (l in loaders) l.addEventListener(MouseEvent.ROLL_OVER, rolled);
    addEventListener(Event.ENTER_FRAME, function (e:Event):void {
      if (++frame != 15) return;
      trace("mouseChildren off on the loaders");
      for each (var l:Loader in loaders) l.mouseChildren = false;
    });
  }
  private function load(name:String, url:String, x:Number):void {
    var l:Loader = new Loader();
    l.name = name;
    l.x = x;
    l.contentLoaderInfo.addEventListener(Event.INIT, function (e:Event):void {
      trace(name + " loaded: the root may reach the child " + l.contentLoaderInfo.childAllowsParent + ", the child the root " + l.contentLoaderInfo.parentAllowsChild);
    });
    l.load(new URLRequest(url));
    addChild(l);
    loaders.push(l);
  }
}
}
