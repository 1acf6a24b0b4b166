package {
import tevix.accessibility.Accessibility;
import tevix.display.AVM1Movie;
import tevix.display.DisplayObject;
import tevix.display.DisplayObjectContainer;
import tevix.display.Graphics;
import tevix.display.InteractiveObject;
import tevix.display.LoaderInfo;
import tevix.display.MorphShape;
import tevix.display.Sprite;
import tevix.display.Stage;
import tevix.system.Capabilities;
import tevix.system.SecurityDomain;
import tevix.text.StaticText;
import tevix.text.engine.ContentElement;
import tevix.text.engine.SpaceJustifier;
import tevix.text.engine.TextElement;
import tevix.text.engine.TextJustifier;
import tevix.ui.Keyboard;
import tevix.ui.Mouse;
import tevix.ui.Multitouch;
// The classes only the player makes, or that hold static members only,
// refuse `new` with ArgumentError 2012; their script subclasses and the
// classes that may be made (LoaderInfo, Stage) construct.
public class NotConstructible extends Sprite {
  public function NotConstructible() {
    var cases:Array = [
      ["DisplayObject", function():* { return new DisplayObject(); }],
      ["InteractiveObject", function():* { return new InteractiveObject(); }],
      ["DisplayObjectContainer", function():* { return new DisplayObjectContainer(); }],
      ["AVM1Movie", function():* { return new AVM1Movie(); }],
      ["MorphShape", function():* { return new MorphShape(); }],
      ["StaticText", function():* { return new StaticText(); }],
      ["Graphics", function():* { return new Graphics(); }],
      ["Keyboard", function():* { return new Keyboard(); }],
      ["Mouse", function():* { return new Mouse(); }],
      ["Multitouch", function():* { return new Multitouch(); }],
      ["Accessibility", function():* { return new Accessibility(); }],
      ["Capabilities", function():* { return new Capabilities(); }],
      ["SecurityDomain", function():* { return new SecurityDomain(); }],
      ["ContentElement", function():* { return new ContentElement(); }],
      ["TextJustifier", function():* { return new TextJustifier("en", "unjustified"); }],
      ["SpaceJustifier (a subclass)", function():* { return new SpaceJustifier(); }],
      ["TextElement (a subclass)", function():* { return new TextElement("a"); }],
      ["Sprite (a subclass)", function():* { return new Sprite(); }],
      ["LoaderInfo", function():* { return new LoaderInfo(); }],
      ["Stage", function():* { return new Stage(); }]
    ];
    for each (var c:Array in cases) {
      var out:String;
      try {
        out = "made " + c[1]();
      } catch (e:Error) {
        out = "threw " + e.name + " " + e.errorID;
      }
      trace(c[0] + ": " + out);
    }
  }
}
}
