package {
import tevix.display.Bitmap;
import tevix.display.DisplayObject;
import tevix.display.Loader;
import tevix.display.LoaderInfo;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.events.IOErrorEvent;
import tevix.events.player_internal;
import tevix.net.URLRequest;
import tevix.utils.getDefinitionByName;

// Loaded from 127.0.0.1 by ImageOwner: remote content that loads an image
// of another domain (localhost, same server, no policy file), which it may
// show but not read. Each step loads the image afresh, then tries to read
// its pixels after reaching for the player's own state of the load in one
// way: the namespace the player keeps it in, named by URI in a declaration,
// imported, made at run time, in a QName, or taken from the player's
// definition of it. Every way is refused as the plain read is.
public class ImageKid extends Sprite {
  private static const PLAYER:String = "http://www.vexli.com/vumbre/player";
  private namespace theirs = "http://www.vexli.com/vumbre/player";

  private var m_image:String;
  private var m_steps:Array;

  public function ImageKid() {
    var port:String = loaderInfo.url.split(":")[2].split("/")[0];
    m_image = "http://localhost:" + port + "/red.png";
    var kidUrl:String = loaderInfo.url;
    m_steps = [
      ["plain", null],
      ["declared namespace, permission", function(l:Loader):void { l.contentLoaderInfo.theirs::m_permission = 1; }],
      ["declared namespace, url", function(l:Loader):void { l.contentLoaderInfo.theirs::m_url = kidUrl; }],
      ["imported namespace, permission", function(l:Loader):void { l.contentLoaderInfo.player_internal::m_permission = 1; }],
      ["namespace made at run time", function(l:Loader):void {
        var ns:Namespace = new Namespace(PLAYER);
        l.contentLoaderInfo.ns::m_permission = 1;
      }],
      ["qualified name", function(l:Loader):void { l.contentLoaderInfo[new QName(PLAYER, "m_permission")] = 1; }],
      ["the player's namespace value", function(l:Loader):void {
        var ns:Namespace = getDefinitionByName("tevix.events.player_internal") as Namespace;
        l.contentLoaderInfo.ns::m_permission = 1;
      }]
    ];
    next();
  }

  private function next():void {
    if (m_steps.length == 0) {
      readThroughLoaderMethod();
      return;
    }
    var step:Array = m_steps.shift();
    load(function(l:Loader):void {
      if (step[1] != null) attempt(step[0] + ": reach", function():* { step[1](l); return "ok"; });
      attempt(step[0] + ": read", function():* { return pixel(l.content); });
      next();
    });
  }

  // The player's own way to the loaded Bitmap, past the read check.
  private function readThroughLoaderMethod():void {
    load(function(l:Loader):void {
      attempt("player's content method: read", function():* { return pixel(l.player_internal::contentObject()); });
      attempt("player's content method by run-time namespace: read", function():* {
        var ns:Namespace = new Namespace(PLAYER);
        return pixel(l.ns::contentObject());
      });
      trace("done");
    });
  }

  private function load(then:Function):void {
    var l:Loader = new Loader();
    l.contentLoaderInfo.addEventListener(Event.COMPLETE, function(e:Event):void { then(l); });
    l.contentLoaderInfo.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {
      trace("image: " + e.text);
      trace("done");
    });
    l.load(new URLRequest(m_image));
  }

  private static function pixel(d:DisplayObject):String {
    return "pixel " + Bitmap(d).bitmapData.getPixel32(0, 0).toString(16);
  }

  private static function attempt(what:String, f:Function):void {
    try {
      trace("kid: " + what + ": " + f());
    } catch (e:Error) {
      trace("kid: " + what + ": " + e.name + " " + e.errorID);
    }
  }
}
}
