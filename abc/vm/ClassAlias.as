// The class-alias registry of AMF serialisation.
package tevix.net {

[native("registerClassAlias")]
public native function registerClassAlias(aliasName:String, classObject:Class):void;

[native("getClassByAlias")]
public native function getClassByAlias(aliasName:String):Class;

}
