// qel: --frames 1
// window: <x:title xmlns:x="urn:other">foreign</x:title><title> Café «Ünïcödé» 漢字 <!-- dropped --> end </title><note a="1 2">  spaced  </note>
package {
import tevix.desktop.NativeApplication;
import tevix.display.Sprite;
import tevix.filesystem.File;
import tevix.filesystem.FileMode;
import tevix.filesystem.FileStream;
import tevix.utils.ByteArray;

// The descriptor the native application publishes is the one the bundle
// holds, read as File, FileStream and XML read it: the movie reads the file
// itself the same way and compares. The descriptor's title carries
// characters beyond ASCII and a comment; a title in another
// namespace before it is not the window's.
public class DescriptorRead extends Sprite {
  public function DescriptorRead() {
    var app:NativeApplication = NativeApplication.nativeApplication;
    var d:XML = app.applicationDescriptor;
    var f:File = File.applicationDirectory.resolvePath("META-INF/QEL/application.xml");
    var s:FileStream = new FileStream();
    s.open(f, FileMode.READ);
    var b:ByteArray = new ByteArray();
    s.readBytes(b);
    s.close();
    var mine:XML = new XML(b.readUTFBytes(b.length));
    trace("same descriptor: " + (mine.toXMLString() == d.toXMLString()));
    trace("same object: " + (app.applicationDescriptor === d));
    var ns:Namespace = d.namespace();
    trace("id: [" + app.applicationID + "] " + (app.applicationID == String(mine.ns::id)));
    trace("title: [" + d.ns::initialWindow.ns::title + "]");
    trace("note: [" + d.ns::initialWindow.ns::note + "] " + d.ns::initialWindow.ns::note.@a);
    trace("window title: [" + stage.nativeWindow.title + "]");
  }
}
}
