// qel: --frames 12
// env: QEL_FILE_DIALOG=@DIR@/AppStart.as:@DIR@/FileOps.as QEL_SAVE_TARGET=@DIR@
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.FileListEvent;
import tevix.filesystem.File;
import tevix.net.FileFilter;

// File's browse members through the host's dialogs (the stand-in answers
// from QEL_FILE_DIALOG and QEL_SAVE_TARGET): "select" puts the File on the
// chosen path, "selectMultiple" brings a File per path, a save target with
// no name to suggest is cancelled; one dialog at a time.
public class FileBrowse extends Sprite {
  private var steps:Array;

  private function tryIt(label:String, f:Function):void {
    try {
      f();
      trace(label + ": ok");
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  private function next():void {
    if (steps.length > 0) steps.shift()();
    else trace("done");
  }

  private function watch(label:String, f:File):File {
    f.addEventListener(Event.SELECT, function (e:Event):void {
      trace(label + ": select " + f.name + " " + (f.url.indexOf("file:///") == 0) + " " + f.exists);
      next();
    });
    f.addEventListener(Event.CANCEL, function (e:Event):void {
      trace(label + ": cancel");
      next();
    });
    f.addEventListener(FileListEvent.SELECT_MULTIPLE, function (e:FileListEvent):void {
      var names:Array = [];
      for each (var one:File in e.files) names.push(one.name + " " + one.exists);
      trace(label + ": selectMultiple " + names.join(", "));
      next();
    });
    return f;
  }

  public function FileBrowse() {
    var store:File = File.applicationStorageDirectory;
    var open:File = watch("open", store.resolvePath("x.txt"));
    tryIt("null title", function ():void { open.browseForOpen(null); });
    tryIt("bad filter", function ():void { open.browseForOpen("Open", [new FileFilter("", "")]); });
    tryIt("open", function ():void { open.browseForOpen("Open", [new FileFilter("Scripts", "*.as")]); });
    tryIt("second dialog", function ():void { new File().browseForSave("Save"); });
    steps = [
      function ():void { watch("open multiple", new File()).browseForOpenMultiple("Open"); },
      function ():void { watch("save", store.resolvePath("saved.bin")).browseForSave("Save"); },
      function ():void { watch("save without a name", new File()).browseForSave("Save"); },
      function ():void { watch("folder", new File()).browseForDirectory("Folder"); }
    ];
  }
}
}
