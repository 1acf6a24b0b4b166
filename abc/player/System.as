// Domains, the device's capabilities, memory and the sandbox of the
// running code.
package tevix.system {

import tevix.errors.IllegalOperationError;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;

[native("player_domainLookup")]
internal native function domainLookup(name:String, mustExist:Boolean):*;

[native("player_domainNames")]
internal native function domainNames(domain:int):Array;

[native("loader_domainLookup")]
internal native function loadedLookup(domain:int, name:String, mustExist:Boolean):*;

[native("player_deviceValue")]
internal native function deviceValue(key:String):*;

[native("player_setSystemClipboard")]
internal native function systemClipboardWrite(text:String):Boolean;

[native("net_sandboxType")]
internal native function contentSandbox():String;

[native("net_allowDomain")]
internal native function allowDomains(domains:Array, insecure:Boolean):void;

[native("net_securityDomain")]
internal native function securityDomainKey():String;

[native("net_loadPolicyFile")]
internal native function policyFileLoad(url:String):void;

[native("player_domainMemory")]
internal native function domainMemoryOf(domain:int, value:ByteArray, set:Boolean):ByteArray;

[native("player_memoryValue")]
internal native function memoryValue(kind:int):Number;

[native("player_avm1LoadingSetting")]
internal native function avm1LoadingSetting():int;

[native("player_collectGarbage")]
internal native function collectGarbage(imminence:Number):void;

public final class ApplicationDomain {
    private var m_parent:ApplicationDomain;
    // The code context this one stands for: a loaded movie's (its index),
    // -1 the running movie's, -2 none until a Loader loads code into it.
    player_internal var m_loaded:int = -2;
    // What keeps that code context alive while this domain is.
    player_internal var m_code:Object = null;

    public function ApplicationDomain(parentDomain:ApplicationDomain = null) {
        m_parent = parentDomain;
    }

    // Each read makes a new object for the running code's domain: the
    // root movie's, or that of the loaded movie whose code runs.
    public static function get currentDomain():ApplicationDomain {
        var running:int = PlayerGlue.currentContext();
        var d:ApplicationDomain = new ApplicationDomain(null);
        d.m_loaded = running >= 0 ? running : -1;
        return d;
    }

    // A new object for the parent on each read, as currentDomain gives.
    public function get parentDomain():ApplicationDomain {
        if (m_parent == null) return null;
        var d:ApplicationDomain = new ApplicationDomain(m_parent.m_parent);
        d.m_loaded = m_parent.m_loaded;
        d.m_code = m_parent.m_code;
        return d;
    }

    // A domain no code was loaded into answers null (before any check of
    // the name).
    public function getDefinition(name:String):Object {
        if (m_loaded == -2) return null;
        if (name == null) PlayerGlue.throwError(TypeError, 2007, "definitionName");
        checkDomainAccess("getDefinition");
        return m_loaded >= 0 ? loadedLookup(m_loaded, name, true) : domainLookup(name, true);
    }

    // Definitions of a domain whose code the running code may not script
    // are refused (SecurityError 2047; hasDefinition answers false).
    private function mayReach():Boolean {
        var running:int = PlayerGlue.currentContext();
        return running == m_loaded || PlayerGlue.canAccess(running, m_loaded);
    }
    private function checkDomainAccess(member:String):void {
        if (!mayReach())
            PlayerGlue.throwError(SecurityError, 2047, member, PlayerGlue.urlOfContext(PlayerGlue.currentContext()),
                                  PlayerGlue.urlOfContext(m_loaded));
    }

    public function hasDefinition(name:String):Boolean {
        if (name == null || m_loaded == -2 || !mayReach()) return false;
        return (m_loaded >= 0 ? loadedLookup(m_loaded, name, false) : domainLookup(name, false)) !== undefined;
    }

    // The definitions of this domain's own code (none of its parents'),
    // as "uri::name" or the bare name of the public package; empty for a
    // domain no code was loaded into.
    public function getQualifiedDefinitionNames():Vector.<String> {
        // A domain no load has bound yet has nothing to list.
        if (m_loaded == -2) return null;
        var out:Vector.<String> = new Vector.<String>();
        checkDomainAccess("getQualifidDefinitionNames");
        var names:Array = domainNames(m_loaded);
        for (var i:int = 0; i < names.length; i++) out.push(names[i]);
        return out;
    }

    public static const MIN_DOMAIN_MEMORY_LENGTH:uint = 1024;

    // The memory the domain's fast memory instructions read and write: a
    // ByteArray of at least MIN_DOMAIN_MEMORY_LENGTH bytes (Error 1504
    // otherwise), or null for the domain's own scratch memory.
    public function get domainMemory():ByteArray {
        if (m_loaded == -2) return null;
        checkDomainAccess("globalMemory");
        return domainMemoryOf(m_loaded, null, false);
    }
    public function set domainMemory(mem:ByteArray):void {
        if (m_loaded == -2) return;
        checkDomainAccess("globalMemory");
        domainMemoryOf(m_loaded, mem, true);
    }
}

public final class ImageDecodingPolicy {
    public static const ON_DEMAND:String = "onDemand";
    public static const ON_LOAD:String = "onLoad";
}

// What a Loader is told about a load: its checks run when the load starts.
public class LoaderContext {
    public var checkPolicyFile:Boolean = false;
    public var applicationDomain:ApplicationDomain = null;
    public var securityDomain:SecurityDomain = null;
    public var requestedContentParent:Object = null;
    public var parameters:Object = null;
    public var imageDecodingPolicy:String = ImageDecodingPolicy.ON_DEMAND;
    public var allowCodeImport:Boolean;

    public function LoaderContext(checkPolicyFile:Boolean = false, applicationDomain:ApplicationDomain = null,
                                  securityDomain:SecurityDomain = null) {
        this.checkPolicyFile = checkPolicyFile;
        this.applicationDomain = applicationDomain;
        this.securityDomain = securityDomain;
        allowCodeImport = Security.sandboxType == Security.APPLICATION;
    }

    public function get allowLoadBytesCodeExecution():Boolean { return allowCodeImport; }
    public function set allowLoadBytesCodeExecution(value:Boolean):void { allowCodeImport = value; }
}

public class JPEGLoaderContext extends LoaderContext {
    public var deblockingFilter:Number = 0;

    public function JPEGLoaderContext(deblockingFilter:Number = 0, checkPolicyFile:Boolean = false,
                                      applicationDomain:ApplicationDomain = null, securityDomain:SecurityDomain = null) {
        super(checkPolicyFile, applicationDomain, securityDomain);
        this.deblockingFilter = deblockingFilter;
    }
}

public final class Capabilities {
    // Static members only: no instance is made.
    public function Capabilities() { PlayerGlue.throwError(ArgumentError, 2012, "Capabilities"); }
    public static function get isEmbeddedInLorvane():Boolean { return false; }
    public static function get hasEmbeddedVideo():Boolean { return true; }
    public static function get hasAudio():Boolean { return true; }
    public static function get avHardwareDisable():Boolean { return false; }
    public static function get hasAccessibility():Boolean { return false; }
    public static function get hasAudioEncoder():Boolean { return true; }
    public static function get hasMP3():Boolean { return true; }
    public static function get hasPrinting():Boolean { return false; }
    public static function get hasScreenBroadcast():Boolean { return false; }
    public static function get hasScreenPlayback():Boolean { return false; }
    public static function get hasStreamingAudio():Boolean { return true; }
    public static function get hasStreamingVideo():Boolean { return true; }
    public static function get hasVideoEncoder():Boolean { return true; }
    public static function get isDebugger():Boolean { return deviceValue("isDebugger"); }
    public static function get localFileReadDisable():Boolean { return false; }
    public static function get language():String { return deviceValue("language"); }
    public static function get languages():Array { return deviceValue("languages"); }
    public static function get manufacturer():String { return deviceValue("manufacturer"); }
    public static function get os():String { return deviceValue("os"); }
    public static function get cpuArchitecture():String { return "ARM"; }
    public static function get supports32BitProcesses():Boolean { return true; }
    public static function get supports64BitProcesses():Boolean { return false; }
    public static function get playerType():String { return "Desktop"; }
    public static function get version():String { return "IOS 11,4,402,265"; }
    public static function get screenColor():String { return "color"; }
    public static function get pixelAspectRatio():Number { return 1; }
    public static function get screenDPI():Number { return deviceValue("screenDPI"); }
    public static function get screenResolutionX():Number { return deviceValue("screenResolutionX"); }
    public static function get screenResolutionY():Number { return deviceValue("screenResolutionY"); }
    public static function get touchscreenType():String { return "finger"; }
    public static function get hasIME():Boolean { return false; }
    public static function get hasTLS():Boolean { return true; }
    public static function get maxLevelIDC():String { return "5.1"; }
    public static function get serverString():String { return deviceValue("serverString"); }
    public static function get _internal():uint { return 0; }
    public static function hasMultiChannelAudio(type:String):Boolean { return false; }
}

public final class IME extends EventDispatcher {
    public static function get enabled():Boolean { return false; }
    public static function set enabled(value:Boolean):void {}
    public static function get conversionMode():String { return null; }
    public static function set conversionMode(value:String):void {}
    public static function get isSupported():Boolean { return false; }
    public static function setCompositionString(composition:String):void {}
    public static function doConversion():void {}
    public static function compositionSelectionChanged(start:int, end:int):void {}
    public static function compositionAbandoned():void {}
}

public final class System {
    private static var s_useCodePage:Boolean = false;
    public static function get totalMemoryNumber():Number { return memoryValue(0); }
    public static function get totalMemory():uint { return uint(memoryValue(0)); }
    public static function get freeMemory():Number { return memoryValue(1); }
    public static function get privateMemory():Number { return memoryValue(2); }
    public static function get processCPUUsage():Number { return 0; }
    public static function get useCodePage():Boolean { return s_useCodePage; }
    public static function set useCodePage(value:Boolean):void { s_useCodePage = value; }
    public static function get vmVersion():String { return "2.1 sec whirrow"; }
    // One IME object, made on first use.
    private static var theIME:IME = null;
    public static function get ime():IME {
        if (theIME == null) theIME = new IME();
        return theIME;
    }
    public static function pause():void {}
    public static function resume():void {}
    public static function exit(code:uint):void { PlayerGlue.throwError(SecurityError, 2018); }
    // Only code of the application sandbox may ask for a collection.
    public static function gc():void {
        if (Security.sandboxType == Security.APPLICATION) collectGarbage(-1);
    }
    public static function pauseForGCIfCollectionImminent(imminence:Number = 0.75):void {
        collectGarbage(imminence != imminence ? 0.75 : imminence < 0 ? 0 : imminence);
    }
    public static function disposeXML(node:XML):void {}
    public static function setClipboard(text:String):void {
        if (text == null) PlayerGlue.throwError(TypeError, 2007, "text");
        if (!systemClipboardWrite(text)) PlayerGlue.throwError(IllegalOperationError, 2176);
    }
}

public final class Security {
    public static const REMOTE:String = "remote";
    public static const LOCAL_WITH_FILE:String = "localWithFile";
    public static const LOCAL_WITH_NETWORK:String = "localWithNetwork";
    public static const LOCAL_TRUSTED:String = "localTrusted";
    public static const APPLICATION:String = "application";
    // Each movie's exactSettings by code context, and the contexts whose
    // setting a storage domain was already derived from.
    private static var s_exactSettings:Object = {};
    private static var s_exactLocked:Object = {};

    // The domains may script the calling movie's objects from now on
    // (allowInsecureDomain: also from http when the movie came by https).
    public static function allowDomain(...domains):void { allow(domains, false); }
    public static function allowInsecureDomain(...domains):void { allow(domains, true); }
    private static function allow(domains:Array, insecure:Boolean):void {
        if (contentSandbox() == APPLICATION) PlayerGlue.throwError(SecurityError, 3207);
        if (domains.length == 0) PlayerGlue.throwError(ArgumentError, 2001, String(domains.length), "1");
        allowDomains(domains, insecure);
    }
    public static function loadPolicyFile(url:String):void {
        if (url == null) PlayerGlue.throwError(TypeError, 2007, "url");
        policyFileLoad(url);
    }
    public static function get sandboxType():String { return contentSandbox(); }
    public static function get pageDomain():String { return null; }
    // Content of SWF 8 and later always reads true; the flag is kept for
    // the settings decisions of older content. Once a storage domain was
    // derived from it the setting is used and no longer changes (2054).
    public static function get exactSettings():Boolean { return true; }
    public static function set exactSettings(value:Boolean):void {
        var context:int = PlayerGlue.currentContext();
        if (s_exactLocked[context]) PlayerGlue.throwError(SecurityError, 2054);
        s_exactSettings[context] = value;
    }
    // A storage domain (shared objects) is derived for the running code
    // from its setting, which answers: the exact host (true) or the
    // superdomain. Application and runtime code derive theirs from no such
    // setting, so theirs stays open.
    player_internal static function lockExactSettings():Boolean {
        var context:int = PlayerGlue.currentContext();
        var sandbox:String = contentSandbox();
        if (sandbox != APPLICATION && sandbox != "runtime") s_exactLocked[context] = true;
        return s_exactSettings[context] !== false;
    }
    // The administrator's "DisableAVM1Loading" (0 not configured, 1 true, 2
    // false) and the flag script sets; only code that may script the
    // stage's owner, a script-VM movie, sets it.
    private static var s_disableAVM1:Boolean = false;
    public static function get disableAVM1Loading():Boolean { return avm1LoadingSetting() == 1 || s_disableAVM1; }
    public static function set disableAVM1Loading(value:Boolean):void {
        var running:int = PlayerGlue.currentContext();
        if ((running != -1 && !PlayerGlue.canAccess(running, -1)) || PlayerGlue.rootInfo().m_scriptVersion != 3)
            PlayerGlue.throwError(SecurityError, 2110);
        s_disableAVM1 = value;
    }
    // Whether a Loader that the running code starts refuses legacy movies:
    // the flag alone decides unless the administrator set a value; then
    // application and runtime code still follow the flag, and the rest the
    // administrator.
    player_internal static function refusesLegacyLoads():Boolean {
        var setting:int = avm1LoadingSetting();
        if (setting == 0) return s_disableAVM1;
        var sandbox:String = contentSandbox();
        if (sandbox == APPLICATION || sandbox == "runtime") return s_disableAVM1;
        return setting == 1;
    }
    public static function showSettings(panel:String = "default"):void {}
}

// One object per security domain, the same for every read from its code.
public final class SecurityDomain {
    private static var s_domains:Object = {};
    private static var s_constructing:Boolean = false;

    public function SecurityDomain() {
        if (!s_constructing) PlayerGlue.throwError(ArgumentError, 2012, "SecurityDomain");
    }

    public static function get currentDomain():SecurityDomain {
        var key:String = securityDomainKey();
        var d:SecurityDomain = s_domains[key];
        if (d == null) {
            s_constructing = true;
            try {
                d = new SecurityDomain();
            } finally {
                s_constructing = false;
            }
            s_domains[key] = d;
        }
        return d;
    }

    public function get domainID():String { return null; }
}

}

