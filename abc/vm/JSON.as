// JSON: parse and stringify check their arguments here and hand the work to
// the natives; Walker applies a reviver to the parsed value.
package {

[native(cls="JSONClass", methods="auto")]
public final class JSON {
    // Read by the serializer to find AS3::toJSON.
    private static const as3ns:Namespace = AS3;

    private static native function parseCore(text:String):Object;
    private static native function stringifySpecializedToString(value:*, propertyList:Array,
                                                                replacer:Function, gap:String):String;

    public static function parse(text:String, reviver:Function = null):Object {
        if (text == null) Error.throwError(SyntaxError, 1132);
        var value:Object = parseCore(text);
        if (reviver == null) return value;
        var holder:Object = new Object();
        holder[""] = value;
        return new Walker(reviver).walk(holder, "");
    }

    public static function stringify(value:*, replacer:* = null, space:* = null):String {
        if (replacer != null && !(replacer is Function) && !(replacer is Array))
            Error.throwError(TypeError, 1131);
        var gap:String = "";
        if (space is String) {
            gap = String(space);
            if (gap.length > 10) gap = gap.AS3::substring(0, 10);
        } else if (space is Number) {
            var n:Number = Math.floor(Number(space));
            if (n > 10) n = 10;
            for (var i:int = 0; i < n; i++) gap += " ";
        }
        if (replacer is Array)
            return stringifySpecializedToString(value, computePropertyList(replacer as Array), null, gap);
        return stringifySpecializedToString(value, null, replacer as Function, gap);
    }

    // The names of an array replacer: its own String elements and its Number
    // elements as text, each once, in first-seen order.
    private static function computePropertyList(r:Array):Array {
        var out:Array = [];
        var seen:Object = {};
        for (var i:uint = 0, n:uint = r.length; i < n; i++) {
            if (!r.AS3::hasOwnProperty(i)) continue;
            var e:* = r[i];
            var name:String;
            if (e is String) name = e;
            else if (e is Number) name = String(e);
            else continue;
            if (seen.AS3::hasOwnProperty(name)) continue;
            seen[name] = true;
            out.AS3::push(name);
        }
        return out;
    }
}

}

// Walks a parsed value bottom-up, replacing each member by what the reviver
// returns for it (undefined deletes it).
final class Walker {
    private var reviver:Function;

    public function Walker(reviver:Function) {
        this.reviver = reviver;
    }

    public function walk(holder:Object, name:String):* {
        var val:Object = holder[name];
        var e:*;
        if (val is Array) {
            var a:Array = val as Array;
            for (var i:uint = 0, n:uint = a.length; i < n; i++) {
                e = walk(a, String(i));
                if (e === undefined) delete a[i];
                else a[i] = e;
            }
        } else if (val != null && !(val is Boolean) && !(val is Number) && !(val is String)) {
            for (var k:String in val) {
                if (!val.AS3::hasOwnProperty(k)) break;
                e = walk(val, k);
                if (e === undefined) delete val[k];
                else val[k] = e;
            }
        }
        return reviver.call(holder, name, val);
    }
}
