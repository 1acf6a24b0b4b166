// qel: --frames 8
package {
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.net.URLLoader;
import tevix.net.URLLoaderDataFormat;
import tevix.net.URLRequest;
import tevix.net.URLVariables;
import tevix.utils.ByteArray;

// A URLLoader's text is the text of the loaded bytes: a UTF-16 byte-order
// mark (little- or big-endian) decodes the rest as UTF-16, a UTF-8 mark is
// dropped, and unmarked bytes are UTF-8. Variables are decoded from the same
// text.
public class LoaderTextMarks extends Sprite {
  private var files:Array = [
    ["utf16le", [0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE], URLLoaderDataFormat.TEXT],
    ["utf16be", [0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9], URLLoaderDataFormat.TEXT],
    ["utf8 mark", [0xEF, 0xBB, 0xBF, 0x41, 0xC3, 0xA9], URLLoaderDataFormat.TEXT],
    ["utf8", [0x41, 0xC3, 0xA9], URLLoaderDataFormat.TEXT],
    ["utf16le variables", [0xFF, 0xFE, 0x61, 0x00, 0x3D, 0x00, 0x31, 0x00], URLLoaderDataFormat.VARIABLES],
  ];

  public function LoaderTextMarks() { next(); }

  private function next():void {
    if (files.length == 0) {
      trace("done");
      return;
    }
    var entry:Array = files.shift();
    var f:File = File.applicationStorageDirectory.resolvePath("marks.txt");
    var bytes:ByteArray = new ByteArray();
    for each (var b:int in entry[1]) bytes.writeByte(b);
    var s:FileStream = new FileStream();
    s.open(f, FileMode.WRITE);
    s.writeBytes(bytes);
    s.close();
    var l:URLLoader = new URLLoader();
    l.dataFormat = entry[2];
    l.addEventListener(Event.COMPLETE, function (e:Event):void {
      if (l.data is URLVariables) {
        trace(entry[0] + ": a=" + l.data.a);
      } else {
        var text:String = l.data, units:Array = [];
        for (var i:int = 0; i < text.length; i++) units.push(text.charCodeAt(i).toString(16));
        trace(entry[0] + ": " + units.join(" "));
      }
      next();
    });
    l.load(new URLRequest(f.url));
  }
}
}
