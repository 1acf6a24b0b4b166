// The type-name functions of tevix.utils: qualified names of values and
// classes, their describeType XML, and definitions looked up by name.
package {
import tevix.display.MovieClip;
import tevix.display.Sprite;
import tevix.events.Event;
import tevix.filters.BevelFilter;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.describeType;
import tevix.utils.getDefinitionByName;
import tevix.utils.getQualifiedClassName;
import tevix.utils.getQualifiedSuperclassName;

public class TypeNames extends Sprite {
  public var visibleField:int = 3;
  public const fixed:String = "k";
  public function set onlyWritten(v:int):void {}

  public function TypeNames() {
    var values:Array = [5, -1, 2.5, 0x7fffffff, "s", true, null, undefined, {}, [], new Date(0), this, TypeNames,
                        Sprite, new ByteArray(),
                        new Dictionary(), Math, function():void {}, new Event("x"), /re/, <a/>, new XMLList()];
    for (var i:int = 0; i < values.length; i++)
      trace(i, getQualifiedClassName(values[i]), getQualifiedSuperclassName(values[i]));

    var d:XML = describeType(this);
    trace("instance", d.@name, d.@base, d.@isDynamic, d.@isFinal, d.@isStatic, d.factory.length());
    trace("bases", d.extendsClass.@type.toXMLString().split("\n").join(" "));
    trace("variable", d.variable.(@name == "visibleField").@type);
    trace("constant", d.constant.(@name == "fixed").@type);
    trace("writeonly", d.accessor.(@name == "onlyWritten").@access, d.accessor.(@name == "onlyWritten").@declaredBy);
    trace("method", d.method.(@name == "addChild").@declaredBy, d.method.(@name == "addChild").@returnType);
    var c:XML = describeType(TypeNames);
    trace("class", c.@name, c.@base, c.@isStatic, c.factory.@type, c.factory.extendsClass.length());
    trace("int", describeType(5).@name, describeType(5).@isFinal);
    // Members come in one order in every run: by name.
    var bevel:XML = describeType(BevelFilter);
    trace("bevel accessors", bevel.factory.accessor.@name.toXMLString().split("\n").join(" "));
    trace("sprite methods", describeType(Sprite).factory.method.@name.toXMLString().split("\n").slice(0, 6).join(" "));

    var names:Array = ["tevix.display.Sprite", "tevix.display::MovieClip", "Vector.<int>", "Vector.<Number>",
                       "Vector.<tevix.display::Sprite>", "Vector.<tevix.display.Sprite>",
                       "__AS3__.vec::Vector.<String>", "Vector.<Vector.<uint>>", "TypeNames", "Math",
                       "tevix.utils.getDefinitionByName", "Vector.<Nope>", "Vector.<*>", "Nope.<int>", "Vector",
                       "tevix.display.Nope", "", null];
    for each (var n:String in names) {
      try {
        var found:* = getDefinitionByName(n);
        trace(n, "->", n != null && n.indexOf("Vector.<Vector.<") == 0 ? found === Vector.<Vector.<uint>> : found);
      } catch (e:Error) {
        trace(n, "->", getQualifiedClassName(e), e.errorID);
      }
    }
    trace("same", getDefinitionByName("Vector.<int>") === Vector.<int>, getDefinitionByName("Sprite" == "x" ? "" : "tevix.display.Sprite") === Sprite,
          getDefinitionByName("Vector.<tevix.display.Sprite>") === Vector.<Sprite>);
  }
}
}
