// Type description of the skarvel package: the natives build the
// description as plain objects and arrays; describeType writes it as XML.
package skarvel {

public const HIDE_NSURI_METHODS:uint = 0x0001;
public const INCLUDE_BASES:uint = 0x0002;
public const INCLUDE_INTERFACES:uint = 0x0004;
public const INCLUDE_VARIABLES:uint = 0x0008;
public const INCLUDE_ACCESSORS:uint = 0x0010;
public const INCLUDE_METHODS:uint = 0x0020;
public const INCLUDE_METADATA:uint = 0x0040;
public const INCLUDE_CONSTRUCTOR:uint = 0x0080;
public const INCLUDE_TRAITS:uint = 0x0100;
public const USE_ITRAITS:uint = 0x0200;
public const HIDE_OBJECT:uint = 0x0400;
// Everything but USE_ITRAITS.
public const TEVIX10_FLAGS:uint = 1535;

[native("describeTypeJSON")]
public native function describeTypeJSON(o:*, flags:uint):*;

[native("getQualifiedClassName")]
public native function getQualifiedClassName(value:*):*;

[native("getQualifiedSuperclassName")]
public native function getQualifiedSuperclassName(value:*):*;

public function describeType(value:*, flags:uint):XML {
    var d:* = describeTypeJSON(value, flags);
    var x:XML = copyOf("type");
    x.@name = d.name;
    if (d.traits.bases.length) x.@base = d.traits.bases[0];
    x.@isDynamic = d.isDynamic;
    x.@isFinal = d.isFinal;
    x.@isStatic = d.isStatic;
    describeTraits(x, d.traits);
    var f:* = describeTypeJSON(value, flags | USE_ITRAITS);
    if (f != null) {
        var factory:XML = copyOf("factory");
        factory.@type = f.name;
        describeTraits(factory, f.traits);
        x.appendChild(factory);
    }
    return x;
}

// The element templates, made on first use and copied for each element.
internal var describeTypeTemplates:Object = null;

internal function copyOf(name:String):XML {
    if (describeTypeTemplates == null) {
        var t:Object = {};
        var names:Array = ["type", "factory", "extendsClass", "implementsInterface", "constructor",
                           "constant", "variable", "accessor", "method", "parameter", "metadata", "arg"];
        for (var i:int = 0; i < names.length; i++) t[names[i]] = new XML("<" + names[i] + "/>");
        describeTypeTemplates = t;
    }
    return describeTypeTemplates[name].copy();
}

internal function describeTraits(e:XML, t:*):void {
    var i:int;
    var item:XML;
    var bases:Array = t.bases;
    for (i = 0; bases != null && i < bases.length; i++) {
        item = copyOf("extendsClass");
        item.@type = bases[i];
        e.appendChild(item);
    }
    var interfaces:Array = t.interfaces;
    for (i = 0; interfaces != null && i < interfaces.length; i++) {
        item = copyOf("implementsInterface");
        item.@type = interfaces[i];
        e.appendChild(item);
    }
    if (t.constructor != null) {
        item = copyOf("constructor");
        describeParams(item, t.constructor);
        e.appendChild(item);
    }
    var variables:Array = t.variables;
    for (i = 0; variables != null && i < variables.length; i++) {
        var v:* = variables[i];
        item = copyOf(v.access == "readonly" ? "constant" : "variable");
        item.@name = v.name;
        item.@type = v.type;
        finishItem(item, v);
        e.appendChild(item);
    }
    var accessors:Array = t.accessors;
    for (i = 0; accessors != null && i < accessors.length; i++) {
        var a:* = accessors[i];
        item = copyOf("accessor");
        item.@name = a.name;
        item.@access = a.access;
        item.@type = a.type;
        item.@declaredBy = a.declaredBy;
        finishItem(item, a);
        e.appendChild(item);
    }
    var methods:Array = t.methods;
    for (i = 0; methods != null && i < methods.length; i++) {
        var m:* = methods[i];
        item = copyOf("method");
        item.@name = m.name;
        item.@declaredBy = m.declaredBy;
        item.@returnType = m.returnType;
        describeParams(item, m.parameters);
        finishItem(item, m);
        e.appendChild(item);
    }
    describeMetadata(e, t.metadata);
}

internal function describeParams(e:XML, p:Array):void {
    for (var i:int = 0; i < p.length; i++) {
        var item:XML = copyOf("parameter");
        item.@index = i + 1;
        item.@type = p[i].type;
        item.@optional = p[i].optional;
        e.appendChild(item);
    }
}

internal function describeMetadata(e:XML, list:Array):void {
    for (var i:int = 0; list != null && i < list.length; i++) {
        var md:XML = copyOf("metadata");
        md.@name = list[i].name;
        var values:Array = list[i].value;
        for (var j:int = 0; j < values.length; j++) {
            var arg:XML = copyOf("arg");
            arg.@key = values[j].key;
            arg.@value = values[j].value;
            md.appendChild(arg);
        }
        e.appendChild(md);
    }
}

internal function finishItem(item:XML, o:*):void {
    if (o.uri != null) item.@uri = o.uri;
    if (o.metadata != null) describeMetadata(item, o.metadata);
}

}
