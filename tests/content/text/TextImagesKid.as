package {
import tevix.display.Sprite;
// A library image: a 20 by 10 box.
public class Marker extends Sprite {
  public function Marker() {
    graphics.beginFill(0x00ff00);
    graphics.drawRect(0, 0, 20, 10);
    graphics.endFill();
  }
}
}
package {
import tevix.display.BitmapData;
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.geom.Rectangle;
import tevix.text.TextField;
// Loaded from the loopback HTTP peer by TextImages (remote content: the
// content of the application sandbox drops img tags). Images embedded in
// text fields: files (PNG, JPEG, SWF beside this movie in "images/") load through a Loader that becomes a child of the field named
// by the tag's id; the text flows beside each image, on its left or right
// side, below its box the lines take the whole width again; a file without
// width and height lays the text out again when it arrives (and the field
// hears "change"), one with both is scaled to them. A library symbol named
// by its class is made at once. A missing file leaves its loader empty and
// the text as it was. Deleting the placeholder removes the image.
public class TextImagesKid extends Sprite {
  private var frame:int = 0;
  private var fields:Object = {};
  private var order:Array = [];
  private var changes:Object = {};

  private var base:String;

  public function TextImagesKid() {
    var url:String = loaderInfo.url;
    base = url.substring(0, url.lastIndexOf("/") + 1);
    // The same server under another name: another domain, without a policy file.
    var other:String = base.replace("127.0.0.1", "localhost");
    var words:String = "one two three four five six seven eight nine ten eleven twelve";
    make("png", 200, 120, '<img src="' + base + 'images/red.png" id="r">' + words);
    make("jpegSized", 200, 120, '<img src="' + base + 'images/blue.jpg" id="b" width="30" height="10" align="right" hspace="2" vspace="4">' + words);
    make("swf", 200, 120, '<img src="' + base + 'images/green.swf" id="g" hspace="0" vspace="0">' + words);
    make("missing", 200, 120, '<img src="' + base + 'images/none.png" id="m">' + words);
    make("middle", 200, 160, 'first line<br><img src="images/red.png" id="mid" hspace="1">' + words);
    make("stacked", 200, 200, '<img src="' + base + 'images/red.png" id="s1" align="right"><img src="' + base + 'images/red.png" id="s2" align="right">' + words);
    make("narrow", 30, 200, '<img src="' + base + 'images/red.png" id="n">abc');
    make("library", 200, 120, '<img src="Marker" id="lib">' + words);
    make("changed", 200, 120, '<img src="' + base + 'images/red.png" id="c">' + words);
    make("deleted", 200, 120, '<img src="' + base + 'images/red.png" id="d">' + words);
    make("otherDomain", 200, 120, '<img src="' + other + 'images/red.png" id="o" checkPolicyFile="true">' + words);
    make("clipped", 100, 30, '<img src="' + base + 'images/red.png" id="k">' + words);
    make("scrolled", 200, 40, 'a<br>b<br>c<br>d<br><img src="' + base + 'images/red.png" id="sc">e<br>f<br>g<br>h<br>i');
    make("kept", 200, 120, 'ab<img src="' + base + 'images/red.png" id="kp">cd');
    make("inserted", 200, 120, '<img src="' + base + 'images/red.png" id="i" align="right">' + words);
    make("widened", 200, 120, '<img src="' + base + 'images/red.png" id="w" align="right">' + words);
    var auto:TextField = make("autosize", 20, 20, '<img src="' + base + 'images/red.png" id="a">x', false);
    auto.autoSize = "left";
    var exported:String = fields["jpegSized"].htmlText;
    trace("export: " + exported.substring(exported.indexOf("<IMG"), exported.indexOf(">", exported.indexOf("<IMG")) + 1).split(base).join("BASE/"));
    // Paragraphs beside an image export their TEXTFORMAT, without
    // attributes when the image's room is all they have.
    trace("export beside an image: " + fields["library"].htmlText);
    var png:TextField = fields["png"];
    trace("before load: reference " + describe(png.getImageReference("r")) + ", line 0 starts at " + charX(png, 1));
    trace("library at once: " + describe(fields["library"].getImageReference("lib")) + ", line 0 starts at " + charX(fields["library"], 1));
    try { png.getImageReference(null); } catch (e:Error) { trace("null id: " + e.errorID); }
    trace("unknown id: " + png.getImageReference("nobody"));
    addEventListener(Event.ENTER_FRAME, step);
  }

  private function make(name:String, w:int, h:int, html:String, wrap:Boolean = true):TextField {
    var f:TextField = new TextField();
    f.width = w;
    f.height = h;
    f.multiline = true;
    f.wordWrap = wrap;
    f.htmlText = html;
    changes[name] = 0;
    f.addEventListener(Event.CHANGE, function(e:Event):void { changes[name]++; });
    addChild(f);
    fields[name] = f;
    order.push(name);
    return f;
  }

  private static function describe(o:DisplayObject):String {
    if (o == null) return "null";
    var kind:String = o is Loader ? "Loader" : o is Sprite ? "Sprite" : "other";
    return kind + " " + o.name + " at " + o.x + "," + o.y + " parent " + (o.parent != null ? "field" : "none");
  }

  private static function charX(f:TextField, index:int):String {
    var r:Rectangle = f.getCharBoundaries(index);
    return r == null ? "none" : r.x.toFixed(2) + "," + r.y.toFixed(2);
  }

  private static function lineStarts(f:TextField):String {
    var out:Array = [];
    for (var i:int = 0; i < f.numLines; i++) {
      var r:Rectangle = f.getCharBoundaries(f.getLineOffset(i));
      out.push(r == null ? "-" : String(Math.round(r.x)));
    }
    return out.join(" ");
  }

  private static function colour(rgb:uint):String {
    var r:int = rgb >> 16 & 255, g:int = rgb >> 8 & 255, b:int = rgb & 255;
    return r > 0xf0 && g < 0x10 && b < 0x10 ? "red" : r > 0xf0 && g > 0xf0 && b > 0xf0 ? "white" : rgb.toString(16);
  }

  private static function lineLengths(f:TextField):String {
    var out:Array = [];
    for (var i:int = 0; i < f.numLines; i++) out.push(f.getLineLength(i));
    return out.join(" ");
  }

  private function step(e:Event):void {
    frame++;
    if (frame != 10) return;
    var changed:TextField = fields["changed"];
    var old:DisplayObject = changed.getImageReference("c");
    changed.htmlText = "plain now";
    trace("text changed: reference " + describe(changed.getImageReference("c")) + ", old " + describe(old));
    var deleted:TextField = fields["deleted"];
    var gone:DisplayObject = deleted.getImageReference("d");
    deleted.replaceText(0, 1, "");
    trace("placeholder deleted: reference " + describe(deleted.getImageReference("d")) + ", old parent " + (gone.parent != null) + ", line 0 starts at " + charX(deleted, 0));
    // Text put before an image keeps the image (its placeholder moves on);
    // a wider field moves a right-aligned image to its new right edge.
    fields["inserted"].replaceText(0, 0, "before ");
    // Deleting the text just before a placeholder keeps its image.
    fields["kept"].replaceText(0, 2, "");
    fields["widened"].width = 300;
    // The image is drawn with the field, clipped to the field less its
    // bottom gutter (the 40 by 30 image starts 10 pixels down in a field
    // 30 pixels high).
    var clipped:TextField = fields["clipped"];
    var pixels:BitmapData = new BitmapData(100, 30, false, 0xffffff);
    pixels.draw(clipped);
    trace("clipped: pixel 20,20 " + colour(pixels.getPixel(20, 20)) + ", pixel 20,28 " + colour(pixels.getPixel(20, 28)));
    // Scrolling moves the image with the lines.
    var scrolled:TextField = fields["scrolled"];
    var sc:DisplayObject = scrolled.getImageReference("sc");
    var before:Number = sc.y;
    scrolled.scrollV = 3;
    trace("scrolled: scrollV " + scrolled.scrollV + ", image y " + before + " then " + sc.y);
    for each (var name:String in order) {
      var f:TextField = fields[name];
      trace("-- " + name + ": changes " + changes[name] + ", numLines " + f.numLines + ", textWidth " + f.textWidth + ", textHeight " + f.textHeight +
            ", size " + f.width + "x" + f.height);
      trace("   line starts " + lineStarts(f) + ", lengths " + lineLengths(f));
      for each (var id:String in ["r", "b", "g", "m", "mid", "s1", "s2", "n", "lib", "a", "o", "k", "sc", "i", "w", "kp"]) {
        var o:DisplayObject = f.getImageReference(id);
        if (o == null) continue;
        var size:String = "";
        if (o is Loader) {
          var l:Loader = Loader(o);
          try {
            size = l.content != null ? " content " + l.content.width + "x" + l.content.height + " scale " + l.content.scaleX.toFixed(3) + "," + l.content.scaleY.toFixed(3) : " no content";
          } catch (err:Error) {
            size = " content refused " + err.errorID;
          }
          size += " loaded " + l.contentLoaderInfo.bytesLoaded + " of " + l.contentLoaderInfo.bytesTotal;
        } else {
          size = " size " + o.width + "x" + o.height;
        }
        trace("   " + id + ": " + describe(o) + size);
      }
    }
    trace("done");
  }
}
}
