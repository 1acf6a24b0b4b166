// qel: --frames 2
package {
import tevix.display.Sprite;
import tevix.filesystem.File;

// Paths and URLs of File: normalisation, relative resolution inside and
// outside the protected folders, the sandbox URL schemes and their errors.
public class FilePaths extends Sprite {
  private function tryIt(label:String, f:Function):void {
    try {
      trace(label + ": " + f());
    } catch (e:Error) {
      trace(label + ": " + e.name + " " + e.errorID);
    }
  }

  public function FilePaths() {
    var store:File = File.applicationStorageDirectory;
    var root:String = store.nativePath;
    function rel(f:File):String {
      var p:String = f.nativePath;
      return p.indexOf(root) == 0 ? "<store>" + p.substr(root.length) : p;
    }
    trace("store ends: " + (root.substr(-12) == "/Local Store"));
    trace("store exists: " + store.exists + " " + store.isDirectory);
    trace("store url: " + store.url);

    var cases:Array = [
      ["/a/./b//../c", "/a/c"], ["/..", "/"], ["/", "/"], ["/x/y/", "/x/y"], ["//a//b", "/a/b"]
    ];
    for each (var c:Array in cases) trace("normalise " + c[0] + " -> " + new File(c[0]).nativePath + " " + (new File(c[0]).nativePath == c[1]));

    trace("parent of / is null: " + (new File("/").parent == null));
    trace("parent of /a/b: " + new File("/a/b").parent.nativePath);
    trace("name: " + new File("/a/b.txt").name + " ext " + new File("/a/b.txt").extension);

    var fromUrl:File = new File("app-storage:/a/b.txt");
    trace("app-storage path: " + rel(fromUrl));
    trace("app-storage url: " + fromUrl.url);
    trace("resolve ../../x from store: " + rel(store.resolvePath("../../x")));
    trace("resolve sub/../y from store: " + rel(store.resolvePath("sub/../y")));
    trace("store child url: " + store.resolvePath("d e/f%g").url);
    var doc:File = new File("/docs/here");
    trace("resolve ../../../x from /docs/here: " + doc.resolvePath("../../../x").nativePath);
    trace("leaves store: " + store.resolvePath("../..").url.substr(0, 12));

    trace("file url: " + new File("/tmp/a b#c?.txt").url);
    var viaUrl:File = new File();
    viaUrl.url = "file:///tmp/a%20b%23c";
    trace("from file url: " + viaUrl.nativePath);
    viaUrl.url = "file://localhost/etc/x";
    trace("from localhost url: " + viaUrl.nativePath);

    tryIt("url with server", function ():* { new File().url = "file://server/x"; return "no error"; });
    tryIt("url without scheme", function ():* { new File().url = "/x"; return "no error"; });
    tryIt("url with other scheme", function ():* { new File().url = "http://x/y"; return "no error"; });
    tryIt("file url with a broken escape", function ():* { new File().url = "file:///tmp/%E9"; return "no error"; });
    tryIt("relative nativePath", function ():* { new File().nativePath = "a/b"; return "no error"; });
    tryIt("empty nativePath", function ():* { new File().nativePath = ""; return "no error"; });
    tryIt("null nativePath", function ():* { new File().nativePath = null; return "no error"; });
    tryIt("no path nativePath", function ():* { return new File().nativePath; });
    tryIt("no path exists", function ():* { return new File().exists; });
    tryIt("null resolvePath", function ():* { return store.resolvePath(null); });

    // A NUL would end the name at the file system ("x.txt"): every way a path
    // comes in refuses it, and the File keeps its old path.
    var bad:String = "x.txt" + String.fromCharCode(0) + ".png";
    var kept:File = new File("/tmp/kept");
    var nulCases:Array = [
      ["constructor", function ():* { return new File(root + "/" + bad).nativePath; }],
      ["nativePath", function ():* { kept.nativePath = root + "/" + bad; return kept.nativePath; }],
      ["resolvePath", function ():* { return store.resolvePath(bad).nativePath; }],
      ["resolvePath below", function ():* { return store.resolvePath("d/" + bad + "/e").nativePath; }],
      ["resolvePath absolute", function ():* { return store.resolvePath(root + "/" + bad).nativePath; }],
      ["file url", function ():* { return new File(new File(root).url + "/x.txt%00.png").nativePath; }],
      ["app-storage url", function ():* { kept.url = "app-storage:/x.txt%00.png"; return kept.nativePath; }],
      ["app url", function ():* { return new File("app:/x.txt%00.png").nativePath; }]];
    for each (var c:Array in nulCases) tryIt("NUL by " + c[0], c[1]);
    trace("NUL: kept " + kept.nativePath + ", x.txt made " + store.resolvePath("x.txt").exists);

    trace("relative: " + new File("/a/b").getRelativePath(new File("/a/b/c/d")));
    trace("relative not below: " + new File("/a/b").getRelativePath(new File("/a/c")));
    trace("relative dotdot: " + new File("/a/b/x").getRelativePath(new File("/a/c/d"), true));
    trace("relative dotdot from the root: " + new File("/a/b").getRelativePath(new File("/c/d"), true));
    trace("relative dotdot to another volume: " + new File("/Volumes/a/b").getRelativePath(new File("/Volumes/c"), true) +
          " " + new File("/mnt/a").getRelativePath(new File("/x"), true) + " " +
          new File("/Volumes/a/b").getRelativePath(new File("/Volumes/a/c"), true));
    trace("relative across origins: " + store.getRelativePath(new File(root + "/q")));
    trace("clone: " + rel(store.resolvePath("k").clone()) + " " + store.resolvePath("k").clone().url);
    trace("separator: " + File.separator + " lineEnding length " + File.lineEnding.length);
  }
}
}
