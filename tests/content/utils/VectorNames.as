// with: VectorItem.as
package {
import tevix.display.Sprite;
import tevix.utils.describeType;
import tevix.utils.getDefinitionByName;
import tevix.utils.getQualifiedClassName;
import tevix.utils.getQualifiedSuperclassName;
import qel.tests.vec.VectorItem;

// Vector types by name: the qualified name of a vector and of its class,
// its base's name and its describeType name are one text, the element's
// qualified name inside "__AS3__.vec::Vector.<...>", and looking that text
// up gives the class back.
public class VectorNames extends Sprite {
  public function VectorNames() {
    var cases:Array = [
      ["int", new Vector.<int>(), Vector.<int>],
      ["uint", new Vector.<uint>(), Vector.<uint>],
      ["Number", new Vector.<Number>(), Vector.<Number>],
      ["*", new Vector.<*>(), Vector.<*>],
      ["String", new Vector.<String>(), Vector.<String>],
      ["Object", new Vector.<Object>(), Vector.<Object>],
      ["Sprite", new Vector.<Sprite>(), Vector.<Sprite>],
      ["VectorItem", new Vector.<VectorItem>(), Vector.<VectorItem>],
      ["Vector.<Number>", new Vector.<Vector.<Number>>(), Vector.<Vector.<Number>>],
      ["Vector.<*>", new Vector.<Vector.<*>>(), Vector.<Vector.<*>>],
      ["Vector.<String>", new Vector.<Vector.<String>>(), Vector.<Vector.<String>>],
      ["Vector.<Vector.<VectorItem>>", new Vector.<Vector.<Vector.<VectorItem>>>(), Vector.<Vector.<Vector.<VectorItem>>>]
    ];
    for each (var c:Array in cases) {
      var name:String = getQualifiedClassName(c[1]);
      var back:String;
      try {
        back = String(getDefinitionByName(name) === c[2]);
      } catch (e:Error) {
        back = getQualifiedClassName(e) + " " + e.errorID;
      }
      trace(c[0] + ": " + name);
      trace("  class " + (getQualifiedClassName(c[2]) == name) + ", describeType " + (describeType(c[1]).@name == name) +
            ", class described " + (describeType(c[2]).@name == name) + ", base " + getQualifiedSuperclassName(c[1]) +
            ", " + c[2] + ", read back " + back);
    }
    trace("Vector", getQualifiedClassName(Vector), getDefinitionByName("__AS3__.vec::Vector") === Vector);
    // Names script writes: without the package, with the dotted form.
    var written:Array = ["Vector.<*>", "Vector.<Vector.<*>>", "__AS3__.vec::Vector.<qel.tests.vec.VectorItem>",
                         "Vector.<Vector.<qel.tests.vec::VectorItem>>", "Vector.<Nope>", "__AS3__.vec::Vector.<>"];
    for each (var w:String in written) {
      try {
        trace(w, "->", getQualifiedClassName(getDefinitionByName(w)));
      } catch (e:Error) {
        trace(w, "->", getQualifiedClassName(e), e.errorID);
      }
    }
  }
}
}
