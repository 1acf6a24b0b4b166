// Proxy: every property operation on an instance is forwarded to the
// methods of the tevix_proxy namespace, which subclasses override; the
// defaults refuse.
package tevix.utils {

import tevix.errors.IllegalOperationError;

public namespace tevix_proxy = "http://www.vexli.com/2006/actionscript/tevix/proxy";

[native(cls="ProxyClass", instance="ProxyObject", methods="auto")]
public class Proxy {
    tevix_proxy function getProperty(name:*):* { return refuse(2088); }
    tevix_proxy function setProperty(name:*, value:*):void { refuse(2089); }
    tevix_proxy function callProperty(name:*, ...rest):* { return refuse(2090); }
    tevix_proxy function hasProperty(name:*):* { return refuse(2091); }
    tevix_proxy function deleteProperty(name:*):* { return refuse(2092); }
    tevix_proxy function getDescendants(name:*):* { return refuse(2093); }
    tevix_proxy function nextNameIndex(index:int):* { return refuse(2105); }
    tevix_proxy function nextName(index:int):* { return refuse(2106); }
    tevix_proxy function nextValue(index:int):* { return refuse(2107); }
    tevix_proxy native function isAttribute(name:*):Boolean;

    private static function refuse(id:int):* {
        throw new IllegalOperationError(Error.getErrorMessage(id), id);
    }
}

}
