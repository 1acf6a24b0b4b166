// Dictionary: a dynamic object whose keys may be any value; object keys are
// compared by identity and, when asked for, held weakly.
package tevix.utils {

[native(cls="DictionaryClass", instance="DictionaryObject", methods="auto")]
public dynamic class Dictionary {
    public function Dictionary(weakKeys:Boolean = false) {
        init(weakKeys);
    }

    private native function init(weakKeys:Boolean):void;

    // JSON text shows a dictionary as this string, whatever its entries.
    prototype.toJSON = function(k:*):* { return "Dictionary"; };
    prototype.setPropertyIsEnumerable("toJSON", false);
}

}
