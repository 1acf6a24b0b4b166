// Stage3D contexts: Context3D and the programs and buffers it makes, over a
// native back end each script object names by a handle; the enumerations
// of their arguments (the render modes and profiles Stage3D.requestContext3D
// accepts by name among them).
package tevix.display3D {

import tevix.display.BitmapData;
import tevix.display3D.textures.TextureBase;
import tevix.events.EventDispatcher;
import tevix.events.PlayerGlue;
import tevix.events.TimerEvent;
import tevix.events.player_internal;
import tevix.geom.Matrix3D;
import tevix.geom.Rectangle;
import tevix.utils.ByteArray;
import tevix.utils.Dictionary;
import tevix.utils.Endian;
import tevix.utils.Timer;

use namespace player_internal;

public final class Context3DRenderMode {
    public static const AUTO:String = "auto";
    public static const SOFTWARE:String = "software";
}

public final class Context3DProfile {
    public static const BASELINE:String = "baseline";
    public static const BASELINE_CONSTRAINED:String = "baselineConstrained";
    public static const BASELINE_EXTENDED:String = "baselineExtended";
}

public final class Context3DProgramType {
    public static const VERTEX:String = "vertex";
    public static const FRAGMENT:String = "fragment";
}

public final class Context3DVertexBufferFormat {
    public static const BYTES_4:String = "bytes4";
    public static const FLOAT_1:String = "float1";
    public static const FLOAT_2:String = "float2";
    public static const FLOAT_3:String = "float3";
    public static const FLOAT_4:String = "float4";
}

public final class Context3DTextureFormat {
    public static const BGRA:String = "bgra";
    public static const COMPRESSED:String = "compressed";
    public static const COMPRESSED_ALPHA:String = "compressedAlpha";
}

public final class Context3DBlendFactor {
    public static const ZERO:String = "zero";
    public static const ONE:String = "one";
    public static const SOURCE_COLOR:String = "sourceColor";
    public static const ONE_MINUS_SOURCE_COLOR:String = "oneMinusSourceColor";
    public static const SOURCE_ALPHA:String = "sourceAlpha";
    public static const ONE_MINUS_SOURCE_ALPHA:String = "oneMinusSourceAlpha";
    public static const DESTINATION_ALPHA:String = "destinationAlpha";
    public static const ONE_MINUS_DESTINATION_ALPHA:String = "oneMinusDestinationAlpha";
    public static const DESTINATION_COLOR:String = "destinationColor";
    public static const ONE_MINUS_DESTINATION_COLOR:String = "oneMinusDestinationColor";
}

public final class Context3DCompareMode {
    public static const NEVER:String = "never";
    public static const LESS:String = "less";
    public static const EQUAL:String = "equal";
    public static const LESS_EQUAL:String = "lessEqual";
    public static const GREATER:String = "greater";
    public static const NOT_EQUAL:String = "notEqual";
    public static const GREATER_EQUAL:String = "greaterEqual";
    public static const ALWAYS:String = "always";
}

public final class Context3DTriangleFace {
    public static const NONE:String = "none";
    public static const BACK:String = "back";
    public static const FRONT:String = "front";
    public static const FRONT_AND_BACK:String = "frontAndBack";
}

public final class Context3DStencilAction {
    public static const KEEP:String = "keep";
    public static const ZERO:String = "zero";
    public static const INCREMENT_SATURATE:String = "incrementSaturate";
    public static const DECREMENT_SATURATE:String = "decrementSaturate";
    public static const INVERT:String = "invert";
    public static const INCREMENT_WRAP:String = "incrementWrap";
    public static const DECREMENT_WRAP:String = "decrementWrap";
    public static const SET:String = "set";
}

public final class Context3DClearMask {
    public static const COLOR:int = 1;
    public static const DEPTH:int = 2;
    public static const STENCIL:int = 4;
    public static const ALL:int = 7;
}

[native("stage3d_createContext")]
internal native function nativeCreateContext(profile:int, checks:int):int;
[native("stage3d_requestChecks")]
internal native function nativeRequestChecks():int;
[native("stage3d_errorText")]
internal native function nativeErrorText(id:int):String;
[native("stage3d_depthAndStencilAllowed")]
internal native function nativeDepthAndStencilAllowed(requested:Boolean):Boolean;
[native("stage3d_recordRequest")]
internal native function nativeRecordRequest(mode:int, profile:int):void;
[native("stage3d_driverInfo")]
internal native function nativeDriverInfo(context:int):String;
[native("stage3d_dispose")]
internal native function nativeDispose(context:int):void;
[native("stage3d_configureBackBuffer")]
internal native function nativeConfigure(context:int, width:int, height:int, antiAlias:int, depth:Boolean):int;
[native("stage3d_clear")]
internal native function nativeClear(context:int, r:Number, g:Number, b:Number, a:Number, depth:Number, stencil:uint, mask:uint, checking:Boolean):int;
[native("stage3d_createResource")]
internal native function nativeCreate(context:int, kind:int, a:int, b:int, c:int, d:Boolean, streamingLevels:int):int;
[native("stage3d_releaseResource")]
internal native function nativeRelease(context:int, resource:int, collected:Boolean):void;
[native("stage3d_collections")]
internal native function nativeCollections():Number;
[native("stage3d_uploadProgram")]
internal native function nativeUploadProgram(context:int, program:int, vertex:ByteArray, fragment:ByteArray):int;
[native("stage3d_uploadVertices")]
internal native function nativeUploadVertices(context:int, buffer:int, data:ByteArray, start:int, count:int, doubles:Boolean):int;
[native("stage3d_uploadIndices")]
internal native function nativeUploadIndices(context:int, buffer:int, data:ByteArray, start:int, count:int, shorts:Boolean):int;
[native("stage3d_uploadTexture")]
internal native function nativeUploadTexture(context:int, texture:int, data:ByteArray, level:int, face:int):int;
[native("stage3d_uploadBitmap")]
internal native function nativeUploadBitmap(context:int, texture:int, source:BitmapData, level:int, face:int):int;
[native("stage3d_compressedLength")]
internal native function nativeCompressedLength(data:ByteArray, offset:int):int;
[native("stage3d_uploadCompressed")]
internal native function nativeUploadCompressed(context:int, texture:int, data:ByteArray, offset:int):int;
[native("stage3d_decodeCompressed")]
internal native function nativeDecodeCompressed(context:int, texture:int, data:ByteArray, offset:int, length:int):int;
[native("stage3d_finishCompressed")]
internal native function nativeFinishCompressed(context:int, texture:int):int;
[native("stage3d_cancelCompressed")]
internal native function nativeCancelCompressed(context:int, texture:int):void;
[native("stage3d_setProgram")]
internal native function nativeSetProgram(context:int, program:int):int;
[native("stage3d_setVertexStream")]
internal native function nativeSetVertexStream(context:int, index:int, buffer:int, offset:int, format:int):int;
[native("stage3d_setTexture")]
internal native function nativeSetTexture(context:int, sampler:int, texture:int):int;
[native("stage3d_setConstants")]
internal native function nativeSetConstants(context:int, stage:int, first:int, data:ByteArray, registers:int, doubles:Boolean):int;
[native("stage3d_setState")]
internal native function nativeSetState(context:int, what:int, a:int, b:int, c:int, d:int):void;
[native("stage3d_setStencilActions")]
internal native function nativeSetStencilActions(context:int, face:int, compare:int, bothPass:int, depthFail:int, depthPassStencilFail:int):void;
[native("stage3d_setRenderTarget")]
internal native function nativeSetRenderTarget(context:int, texture:int, depth:Boolean, antiAlias:int, face:int):void;
[native("stage3d_drawTriangles")]
internal native function nativeDraw(context:int, indices:int, first:int, triangles:int, checking:Boolean):int;
[native("stage3d_present")]
internal native function nativePresent(context:int, checking:Boolean):int;
[native("stage3d_place")]
internal native function nativePlace(context:int, slot:int, x:Number, y:Number, visible:Boolean):void;
[native("stage3d_readBack")]
internal native function nativeReadBack(context:int, into:BitmapData):int;
[native("stage3d_errorClass")]
internal native function nativeErrorClass():int;
[native("stage3d_errorArg")]
internal native function nativeErrorArg(index:int):String;

public class Context3D extends EventDispatcher {
    private static const BLEND:Object = {"zero": 0, "one": 1, "sourceColor": 2, "sourceAlpha": 3, "oneMinusSourceAlpha": 4,
                                         "oneMinusSourceColor": 5, "destinationColor": 6, "destinationAlpha": 7,
                                         "oneMinusDestinationAlpha": 8, "oneMinusDestinationColor": 9};
    private static const COMPARE:Object = {"always": 0, "never": 1, "less": 2, "lessEqual": 3, "equal": 4,
                                           "greaterEqual": 5, "greater": 6, "notEqual": 7};
    private static const FACES:Object = {"none": 0, "front": 1, "back": 2, "frontAndBack": 3};
    private static const STENCIL_ACTIONS:Object = {"keep": 0, "zero": 1, "incrementSaturate": 2, "decrementSaturate": 3,
                                                   "invert": 4, "incrementWrap": 5, "decrementWrap": 6, "set": 7};
    private static const FORMATS:Object = {"float1": 16, "float2": 32, "float3": 48, "float4": 64, "rgba": 65, "bytes4": 65};
    // "bgra_float_16" is a known name (Context3DTextureFormat has no constant
    // for it): such a texture takes four half floats a pixel from bytes.
    private static const TEXTURE_FORMATS:Object = {"bgra": 1, "bgra_float_16": 2, "compressed": 6, "compressedAlpha": 8};
    private static var s_making:Boolean = false;

    private var m_handle:int = 0;
    private var m_disposed:Boolean = false;
    private var m_errorChecking:Boolean = false;

    public function Context3D() {
        if (!s_making) PlayerGlue.throwError(ArgumentError, 2012, "Context3D");
    }
    // A context over a live back end (0: none could be made, null).
    // checks: the requesting code's texture checks (requestChecks).
    player_internal static function make(profile:int, checks:int):Context3D {
        var handle:int = nativeCreateContext(profile, checks);
        if (handle == 0) return null;
        s_making = true;
        var c:Context3D = new Context3D();
        s_making = false;
        c.m_handle = handle;
        c.m_profile = profile;
        c.m_checks = checks;
        return c;
    }
    // The profile the context runs, and its back buffer while configured
    // (0 by 0 before and after a refused configuration or a dispose).
    private var m_profile:int = 0;
    // The texture checks of the code that asked for the context: bit 0 the
    // formats and sizes of compressed textures, bit 1 the mip-level bound.
    private var m_checks:int = 3;
    player_internal function get checksTextureFormats():Boolean { return (m_checks & 1) != 0; }
    player_internal function get checksMipLevels():Boolean { return (m_checks & 2) != 0; }
    private var m_backBufferWidth:int = 0;
    private var m_backBufferHeight:int = 0;
    player_internal function get profile():int { return m_profile; }
    player_internal function get backBufferWidth():int { return m_disposed ? 0 : m_backBufferWidth; }
    player_internal function get backBufferHeight():int { return m_disposed ? 0 : m_backBufferHeight; }
    // Told after every configuration, before a refusal is thrown (its
    // Stage3D checks the bounds the new back buffer gives it).
    player_internal var onConfigured:Function = null;
    player_internal function get handle():int { return m_handle; }
    // Stage3D.requestContext3D tells the profiler of a request.
    player_internal static function recordRequest(mode:int, profile:int):void { nativeRecordRequest(mode, profile); }
    // The texture checks of the calling code's content version, which the
    // contexts made for its request keep.
    player_internal static function requestChecks():int { return nativeRequestChecks(); }
    // Where the stage shows this context's frames.
    player_internal function place(slot:int, x:Number, y:Number, visible:Boolean):void {
        if (!m_disposed) nativePlace(m_handle, slot, x, y, visible);
    }
    player_internal function get disposed():Boolean { return m_disposed; }

    // Throws the error a native reported.
    player_internal static function check(id:int):void {
        if (id == 0) return;
        var kind:int = nativeErrorClass();
        var type:Class = kind == 1 ? RangeError : kind == 2 ? ArgumentError : Error;
        var a:String = nativeErrorArg(0), b:String = nativeErrorArg(1), c:String = nativeErrorArg(2);
        var d:String = nativeErrorArg(3);
        if (d != null) PlayerGlue.throwError(type, id, a, b, c, d);
        if (c != null) PlayerGlue.throwError(type, id, a, b, c);
        if (b != null) PlayerGlue.throwError(type, id, a, b);
        if (a != null) PlayerGlue.throwError(type, id, a);
        PlayerGlue.throwError(type, id);
    }
    private function live():void { if (m_disposed) PlayerGlue.throwError(Error, 3694); }
    // A resource's handle for this context: 0 for none or a disposed one,
    // -1 for one another context made (refused by the draw checks as such).
    private function handleOf(r:Resource3DBase):int {
        if (r == null || r.m_handle == 0) return 0;
        return r.m_context == this ? r.m_handle : -1;
    }
    private static function lookUp(table:Object, name:String, argument:String):int {
        if (name == null) PlayerGlue.throwError(TypeError, 2007, argument);
        if (!table.hasOwnProperty(name)) PlayerGlue.throwError(ArgumentError, 2008, argument);
        return table[name];
    }

    public function get driverInfo():String { return m_disposed ? "Disposed" : nativeDriverInfo(m_handle); }
    public function get enableErrorChecking():Boolean { return m_errorChecking; }
    public function set enableErrorChecking(value:Boolean):void { m_errorChecking = value; }

    public function configureBackBuffer(width:int, height:int, antiAlias:int, enableDepthAndStencil:Boolean = true,
                                        wantsBestResolution:Boolean = false):void {
        if (!nativeDepthAndStencilAllowed(enableDepthAndStencil)) PlayerGlue.throwError(Error, 3709);
        live();
        var refused:int = nativeConfigure(m_handle, width, height, antiAlias, enableDepthAndStencil);
        m_backBufferWidth = refused == 0 ? width : 0;
        m_backBufferHeight = refused == 0 ? height : 0;
        if (onConfigured != null) onConfigured();
        check(refused);
    }
    public function clear(red:Number = 0, green:Number = 0, blue:Number = 0, alpha:Number = 1, depth:Number = 1,
                          stencil:uint = 0, mask:uint = 0xffffffff):void {
        if (m_disposed) { if (m_errorChecking) live(); return; }
        check(nativeClear(m_handle, red, green, blue, alpha, depth, stencil, mask, m_errorChecking));
    }
    public function drawTriangles(indexBuffer:IndexBuffer3D, firstIndex:int = 0, numTriangles:int = -1):void {
        if (m_disposed) { if (m_errorChecking) live(); return; }
        if (indexBuffer == null) PlayerGlue.throwError(TypeError, 2007, "indexBuffer");
        check(nativeDraw(m_handle, handleOf(indexBuffer), firstIndex, numTriangles, m_errorChecking));
    }
    public function present():void {
        if (m_disposed) { if (m_errorChecking) live(); return; }
        releaseCollected();
        var presented:int = nativePresent(m_handle, m_errorChecking);
        // The GPU context behind this one was lost: it is disposed, and its
        // Stage3D asks for a new one.
        if (presented == -1) { dispose(); return; }
        check(presented);
    }
    public function drawToBitmapData(destination:BitmapData):void {
        live();
        if (destination == null) PlayerGlue.throwError(TypeError, 2007, "destination");
        var w:int = nativeReadBack(m_handle, destination);
        if (w < 0) check(-w);
    }
    // Told once when the context is disposed (its Stage3D drops it and
    // asks for a new one).
    player_internal var onDisposed:Function = null;
    public function dispose():void {
        if (m_disposed) return;
        m_disposed = true;
        nativeDispose(m_handle);
        cancelUploads();
        var told:Function = onDisposed;
        onDisposed = null;
        onConfigured = null;
        if (told != null) told();
    }

    public function createProgram():Program3D {
        return new Program3D(this, create(4, 0, 0, 0, false));
    }
    public function createIndexBuffer(numIndices:int, bufferUsage:String = "staticDraw"):IndexBuffer3D {
        return new IndexBuffer3D(this, create(5, numIndices, 0, 0, false), numIndices);
    }
    public function createVertexBuffer(numVertices:int, data32PerVertex:int, bufferUsage:String = "staticDraw"):VertexBuffer3D {
        return new VertexBuffer3D(this, create(6, numVertices, data32PerVertex, 0, false), data32PerVertex);
    }
    public function createTexture(width:int, height:int, format:String, optimizeForRenderToTexture:Boolean,
                                  streamingLevels:int = 0):tevix.display3D.textures.Texture {
        live();
        var f:int = lookUp(TEXTURE_FORMATS, format, "textureFormat");
        var t:tevix.display3D.textures.Texture = new tevix.display3D.textures.Texture(this, create(1, width, height, f, optimizeForRenderToTexture, streamingLevels), width, height);
        t.player_internal::compressed = f == 6 || f == 8;
        return t;
    }
    public function createCubeTexture(size:int, format:String, optimizeForRenderToTexture:Boolean,
                                      streamingLevels:int = 0):tevix.display3D.textures.CubeTexture {
        live();
        var f:int = lookUp(TEXTURE_FORMATS, format, "textureFormat");
        var cube:tevix.display3D.textures.CubeTexture = new tevix.display3D.textures.CubeTexture(this, create(2, size, size, f, optimizeForRenderToTexture, streamingLevels), size);
        cube.player_internal::compressed = f == 6 || f == 8;
        return cube;
    }
    private function create(kind:int, a:int, b:int, c:int, d:Boolean, streamingLevels:int = 0):int {
        live();
        var h:int = nativeCreate(m_handle, kind, a, b, c, d, streamingLevels);
        if (h < 0) check(-h);
        return h;
    }
    // Resources report through their context.
    player_internal function release(resource:int):void {
        delete m_undisposed[resource];
        if (!m_disposed) nativeRelease(m_handle, resource, false);
    }
    // The resources script holds, weakly (object to handle), and the handles
    // not yet disposed: after a collection, a handle whose object went is
    // disposed by the collector (checked at present, once per collection).
    private var m_held:Dictionary = new Dictionary(true);
    private var m_undisposed:Object = {};
    private var m_collections:Number = 0;
    player_internal function own(r:Resource3DBase):void {
        m_held[r] = r.m_handle;
        m_undisposed[r.m_handle] = true;
    }
    private function releaseCollected():void {
        var n:Number = nativeCollections();
        if (n == m_collections) return;
        m_collections = n;
        var alive:Object = {};
        for (var r:Object in m_held) alive[m_held[r]] = true;
        var gone:Array = [];
        for (var h:String in m_undisposed) if (!alive[h]) gone.push(int(h));
        for each (var handle:int in gone) {
            delete m_undisposed[handle];
            nativeRelease(m_handle, handle, true);
        }
    }
    player_internal function uploadProgram(program:int, vertex:ByteArray, fragment:ByteArray):void {
        live();
        check(nativeUploadProgram(m_handle, program, vertex, fragment));
    }
    player_internal function uploadVertices(buffer:int, data:ByteArray, start:int, count:int, doubles:Boolean):void {
        live();
        check(nativeUploadVertices(m_handle, buffer, data, start, count, doubles));
    }
    // Indices as 16-bit (shorts) or 32-bit little-endian values.
    player_internal function uploadIndices(buffer:int, data:ByteArray, start:int, count:int, shorts:Boolean):void {
        live();
        check(nativeUploadIndices(m_handle, buffer, data, start, count, shorts));
    }
    // Compressed containers at the offset (the header already checked).
    player_internal function uploadCompressed(texture:int, data:ByteArray, offset:int):int {
        return m_disposed ? 3694 : nativeUploadCompressed(m_handle, texture, data, offset);
    }
    // The asynchronous upload: decoded off the main thread from a copy of
    // the container, finished (the levels uploaded) on a later frame.
    player_internal function decodeCompressed(texture:int, data:ByteArray, offset:int, length:int):void {
        check(nativeDecodeCompressed(m_handle, texture, data, offset, length));
    }
    player_internal function finishCompressed(texture:int):int {
        return m_disposed ? 3694 : nativeFinishCompressed(m_handle, texture);
    }
    player_internal function cancelCompressed(texture:int):void {
        if (!m_disposed) nativeCancelCompressed(m_handle, texture);
    }
    // The player's message for an id, as the text of an "error" event.
    player_internal static function errorText(id:int):String { return nativeErrorText(id); }
    player_internal static function compressedLength(data:ByteArray, offset:int):int {
        var length:int = nativeCompressedLength(data, offset);
        if (length < 0) check(-length);
        return length;
    }
    // Textures whose asynchronous upload waits: a later frame finishes
    // them in the order they were asked for, each telling its listeners.
    private var m_pendingUploads:Array = [];
    private var m_poll:Timer = null;
    player_internal function queueUpload(texture:TextureBase):void {
        if (m_pendingUploads.indexOf(texture) < 0) m_pendingUploads.push(texture);
        if (m_poll != null) return;
        m_poll = Timer.paced(0, 1);
        m_poll.addEventListener(TimerEvent.TIMER, pollUploads);
        m_poll.start();
    }
    player_internal function dropUpload(texture:TextureBase):void {
        var at:int = m_pendingUploads.indexOf(texture);
        if (at >= 0) m_pendingUploads.splice(at, 1);
    }
    private function pollUploads(e:TimerEvent):void {
        if (e.target != m_poll) return;
        m_poll = null;
        var due:Array = m_pendingUploads;
        m_pendingUploads = [];
        for each (var t:TextureBase in due) t.finishUpload();
    }
    // A disposed context finishes none of them, and tells nobody.
    private function cancelUploads():void {
        var due:Array = m_pendingUploads;
        m_pendingUploads = [];
        if (m_poll != null) m_poll.stop();
        m_poll = null;
        for each (var t:TextureBase in due) t.cancelUpload();
    }
    player_internal function uploadTexture(texture:int, data:ByteArray, level:int, face:int):void {
        live();
        check(nativeUploadTexture(m_handle, texture, data, level, face));
    }
    player_internal function uploadBitmap(texture:int, source:BitmapData, level:int, face:int):void {
        live();
        check(nativeUploadBitmap(m_handle, texture, source, level, face));
    }

    // What the render state names stays held: a resource in use is not the
    // collector's to dispose.
    private var m_bound:Object = {};
    public function setProgram(program:Program3D):void {
        m_bound.p = program;
        if (!m_disposed) nativeSetProgram(m_handle, handleOf(program));
    }
    // A null or disposed buffer clears the stream whatever the format says.
    // Streams, samplers and constant registers out of range are refused
    // even once the context is disposed (the call then changes nothing).
    public function setVertexBufferAt(index:int, buffer:VertexBuffer3D, bufferOffset:int = 0, format:String = "float4"):void {
        var handle:int = handleOf(buffer);
        var f:int = handle == 0 ? 0 : lookUp(FORMATS, format, "vertexStreamFormat");
        if (handle == 0) bufferOffset = 0;
        m_bound["v" + index] = buffer;
        check(nativeSetVertexStream(m_handle, index, handle, bufferOffset, f));
    }
    public function setTextureAt(sampler:int, texture:tevix.display3D.textures.TextureBase):void {
        m_bound["t" + sampler] = texture;
        check(nativeSetTexture(m_handle, sampler, handleOf(texture)));
    }
    public function setProgramConstantsFromVector(programType:String, firstRegister:int, data:Vector.<Number>, numRegisters:int = -1):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        var n:int = data.length >> 2;
        if (numRegisters >= 0) {
            if (n < numRegisters) PlayerGlue.throwError(RangeError, 3669);
            n = numRegisters;
        }
        var stage:int = programStage(programType);
        check(nativeSetConstants(m_handle, stage, firstRegister, doubles(data, 0, n * 4), n, true));
    }
    // The matrix's values in rawData order (transposed: by rows of it).
    public function setProgramConstantsFromMatrix(programType:String, firstRegister:int, matrix:Matrix3D, transposedMatrix:Boolean = false):void {
        if (matrix == null) PlayerGlue.throwError(TypeError, 2007, "matrix");
        var stage:int = programStage(programType);
        var raw:Vector.<Number> = matrix.rawData;
        var values:Vector.<Number> = new Vector.<Number>(16);
        for (var i:int = 0; i < 16; i++) values[i] = transposedMatrix ? raw[(i & 3) * 4 + (i >> 2)] : raw[i];
        check(nativeSetConstants(m_handle, stage, firstRegister, floats(values, 0, 16), 4, false));
    }
    // The bytes are little-endian floats whatever the array's endian says.
    public function setProgramConstantsFromByteArray(programType:String, firstRegister:int, numRegisters:int, data:ByteArray, byteArrayOffset:uint):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        var stage:int = programStage(programType);
        if (numRegisters < 0 || byteArrayOffset >= data.length || data.length - byteArrayOffset < numRegisters * 16)
            PlayerGlue.throwError(RangeError, 3669);
        var bytes:ByteArray = new ByteArray();
        if (numRegisters > 0) bytes.writeBytes(data, byteArrayOffset, numRegisters * 16);
        check(nativeSetConstants(m_handle, stage, firstRegister, bytes, numRegisters, false));
    }
    private static function programStage(programType:String):int {
        if (programType == null) PlayerGlue.throwError(TypeError, 2007, "programType");
        if (programType == "vertex") return 0;
        if (programType == "fragment") return 1;
        PlayerGlue.throwError(ArgumentError, 2008, "programType");
        return -1;
    }
    player_internal static function floats(data:Vector.<Number>, start:int, count:int):ByteArray {
        var bytes:ByteArray = new ByteArray();
        bytes.endian = Endian.LITTLE_ENDIAN;
        for (var i:int = 0; i < count; i++) bytes.writeFloat(data[start + i]);
        return bytes;
    }
    player_internal static function doubles(data:Vector.<Number>, start:int, count:int):ByteArray {
        var bytes:ByteArray = new ByteArray();
        bytes.endian = Endian.LITTLE_ENDIAN;
        for (var i:int = 0; i < count; i++) bytes.writeDouble(data[start + i]);
        return bytes;
    }
    public function setBlendFactors(sourceFactor:String, destinationFactor:String):void {
        var s:int = lookUp(BLEND, sourceFactor, "sourceFactor");
        var d:int = lookUp(BLEND, destinationFactor, "destinationFactor");
        if (!m_disposed) nativeSetState(m_handle, 0, s, d, 0, 0);
    }
    public function setColorMask(red:Boolean, green:Boolean, blue:Boolean, alpha:Boolean):void {
        if (!m_disposed) nativeSetState(m_handle, 1, red ? 1 : 0, green ? 1 : 0, blue ? 1 : 0, alpha ? 1 : 0);
    }
    public function setDepthTest(depthMask:Boolean, passCompareMode:String):void {
        var c:int = lookUp(COMPARE, passCompareMode, "passCompareMode");
        if (!m_disposed) nativeSetState(m_handle, 2, depthMask ? 1 : 0, c, 0, 0);
    }
    public function setCulling(triangleFaceToCull:String):void {
        var f:int = lookUp(FACES, triangleFaceToCull, "triangleFaceToCull");
        if (!m_disposed) nativeSetState(m_handle, 3, f, 0, 0, 0);
    }
    public function setStencilActions(triangleFace:String = "frontAndBack", compareMode:String = "always",
                                      actionOnBothPass:String = "keep", actionOnDepthFail:String = "keep",
                                      actionOnDepthPassStencilFail:String = "keep"):void {
        var face:int = lookUp(FACES, triangleFace, "triangleFace");
        var compare:int = lookUp(COMPARE, compareMode, "compareMode");
        var both:int = lookUp(STENCIL_ACTIONS, actionOnBothPass, "actionOnBothPass");
        var depth:int = lookUp(STENCIL_ACTIONS, actionOnDepthFail, "actionOnDepthFail");
        var stencil:int = lookUp(STENCIL_ACTIONS, actionOnDepthPassStencilFail, "actionOnDepthPassStencilFail");
        if (!m_disposed) nativeSetStencilActions(m_handle, face, compare, both, depth, stencil);
    }
    public function setStencilReferenceValue(referenceValue:uint, readMask:uint = 255, writeMask:uint = 255):void {
        if (!m_disposed) nativeSetState(m_handle, 5, int(referenceValue), int(readMask), int(writeMask), 0);
    }
    // Null: no scissoring. Edges round to the nearest pixel, ties to even.
    public function setScissorRectangle(rectangle:Rectangle):void {
        var x0:int = 0, y0:int = 0, x1:int = 0, y1:int = 0;
        if (rectangle != null) {
            x0 = evenRound(rectangle.x);
            y0 = evenRound(rectangle.y);
            x1 = evenRound(rectangle.x + rectangle.width);
            y1 = evenRound(rectangle.y + rectangle.height);
        }
        if (!m_disposed) nativeSetState(m_handle, 4, x0, y0, x1 - x0, y1 - y0);
    }
    private static function evenRound(v:Number):int {
        var f:Number = Math.floor(v);
        var d:Number = v - f;
        if (d > 0.5 || d == 0.5 && (f % 2) != 0) f += 1;
        return int(f);
    }
    public function setRenderToTexture(texture:tevix.display3D.textures.TextureBase, enableDepthAndStencil:Boolean = false,
                                       antiAlias:int = 0, surfaceSelector:int = 0):void {
        if (texture == null) throw new ArgumentError("setRenderToTexture requires texture object.");
        if (texture is tevix.display3D.textures.Texture) {
            if (surfaceSelector != 0) throw new ArgumentError("2D textures need to have surfaceSelector = 0");
        } else if (texture is tevix.display3D.textures.CubeTexture) {
            if (surfaceSelector < 0 || surfaceSelector > 5) throw new ArgumentError("Cube textures need to have surfaceSelector [0..5]");
        } else {
            throw new ArgumentError("texture argument not derived from TextureBase (can be Texture, CubeTexture, or if supported, RectangleTexture)");
        }
        m_bound.r = texture;
        if (!m_disposed) nativeSetRenderTarget(m_handle, handleOf(texture), enableDepthAndStencil, antiAlias, surfaceSelector);
    }
    public function setRenderToBackBuffer():void {
        m_bound.r = null;
        if (!m_disposed) nativeSetRenderTarget(m_handle, 0, false, 0, 0);
    }
}

// A resource of a context: its handle there, released by dispose.
public class Resource3DBase extends EventDispatcher {
    player_internal var m_context:Context3D;
    player_internal var m_handle:int;
    public function Resource3DBase(context:Context3D, handle:int) {
        m_context = context;
        m_handle = handle;
        if (handle != 0) context.own(this);
    }
    // Uploads: false (nothing to do) once the resource is disposed; Error
    // 3694 once its context is.
    player_internal function live():Boolean {
        if (m_handle == 0) return false;
        if (m_context.disposed) PlayerGlue.throwError(Error, 3694);
        return true;
    }
    public function dispose():void {
        if (m_handle == 0) return;
        m_context.release(m_handle);
        m_handle = 0;
    }
}

public final class Program3D extends Resource3DBase {
    public function Program3D(context:Context3D, handle:int) { super(context, handle); }
    public function upload(vertexProgram:ByteArray, fragmentProgram:ByteArray):void {
        if (!live()) return;
        if (vertexProgram == null) PlayerGlue.throwError(TypeError, 2007, "source_vertex");
        if (fragmentProgram == null) PlayerGlue.throwError(TypeError, 2007, "source_fragment");
        if (vertexProgram.length == 0 || fragmentProgram.length == 0) PlayerGlue.throwError(ArgumentError, 3615);
        if (vertexProgram.endian != Endian.LITTLE_ENDIAN || fragmentProgram.endian != Endian.LITTLE_ENDIAN)
            PlayerGlue.throwError(ArgumentError, 3612);
        m_context.uploadProgram(m_handle, vertexProgram, fragmentProgram);
    }
}

public final class VertexBuffer3D extends Resource3DBase {
    private var m_words:int;
    public function VertexBuffer3D(context:Context3D, handle:int, words:int) { super(context, handle); m_words = words; }
    public function uploadFromVector(data:Vector.<Number>, startVertex:int, numVertices:int):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (!live()) return;
        if (numVertices < 0 || numVertices * m_words > data.length) PlayerGlue.throwError(RangeError, 3669);
        m_context.uploadVertices(m_handle, Context3D.doubles(data, 0, numVertices * m_words), startVertex, numVertices, true);
    }
    public function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startVertex:int, numVertices:int):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (!live()) return;
        var bytes:ByteArray = new ByteArray();
        if (byteArrayOffset < 0 || numVertices < 0 || byteArrayOffset >= data.length ||
            data.length - byteArrayOffset < numVertices * m_words * 4)
            PlayerGlue.throwError(RangeError, 3669);
        if (numVertices > 0) bytes.writeBytes(data, byteArrayOffset, numVertices * m_words * 4);
        m_context.uploadVertices(m_handle, bytes, startVertex, numVertices, false);
    }
}

public final class IndexBuffer3D extends Resource3DBase {
    private var m_count:int;
    public function IndexBuffer3D(context:Context3D, handle:int, count:int) { super(context, handle); m_count = count; }
    public function uploadFromVector(data:Vector.<uint>, startOffset:int, count:int):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (m_handle == 0) return;
        if (count < 0 || count > data.length) PlayerGlue.throwError(RangeError, 3669);
        live();
        var bytes:ByteArray = new ByteArray();
        bytes.endian = Endian.LITTLE_ENDIAN;
        for (var i:int = 0; i < count; i++) bytes.writeUnsignedInt(data[i]);
        m_context.uploadIndices(m_handle, bytes, startOffset, count, false);
    }
    // 16-bit indices straight from the bytes at byteArrayOffset, taken
    // little-endian whatever the array's endian setting and position.
    public function uploadFromByteArray(data:ByteArray, byteArrayOffset:int, startOffset:int, count:int):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (!live()) return;
        if (byteArrayOffset < 0 || startOffset < 0 || count < 0 || byteArrayOffset >= data.length ||
            data.length - byteArrayOffset < count * 2)
            PlayerGlue.throwError(RangeError, 3669);
        var bytes:ByteArray = new ByteArray();
        if (count > 0) bytes.writeBytes(data, byteArrayOffset, count * 2);
        m_context.uploadIndices(m_handle, bytes, startOffset, count, true);
    }
}
}

package tevix.display3D.textures {

import tevix.display.BitmapData;
import tevix.display3D.Context3D;
import tevix.display3D.Resource3DBase;
import tevix.events.ErrorEvent;
import tevix.events.Event;
import tevix.events.PlayerGlue;
import tevix.events.player_internal;
import tevix.utils.ByteArray;

use namespace player_internal;

public class TextureBase extends Resource3DBase {
    private var m_width:int, m_height:int;
    // "compressed" or "compressedAlpha": code that does not check texture
    // formats may not upload pixels into it.
    player_internal var compressed:Boolean = false;
    public function TextureBase(context:Context3D, handle:int, width:int, height:int) {
        super(context, handle);
        m_width = width;
        m_height = height;
    }
    player_internal function get handle():int { return m_handle; }

    // A compressed container: checked and uploaded at once, or with async
    // checked now, copied and decoded on a thread of its own, and uploaded
    // on the next frame, which then dispatches "textureReady" or "error"
    // with the error id.
    private var m_decoding:Boolean = false;
    player_internal function uploadCompressed(data:ByteArray, byteArrayOffset:uint, async:Boolean):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (m_handle == 0) return;
        cancelUpload();
        if (m_context.disposed) PlayerGlue.throwError(Error, 3694);
        if (!async) {
            Context3D.check(m_context.uploadCompressed(m_handle, data, int(byteArrayOffset)));
            return;
        }
        var length:int = Context3D.compressedLength(data, int(byteArrayOffset));
        m_context.decodeCompressed(m_handle, data, int(byteArrayOffset), length);
        m_decoding = true;
        m_context.queueUpload(this);
    }
    // A waiting asynchronous upload is dropped without an event (by a new
    // upload, dispose, or the context's dispose).
    player_internal function cancelUpload():void {
        if (!m_decoding) return;
        m_decoding = false;
        m_context.cancelCompressed(m_handle);
        m_context.dropUpload(this);
    }
    player_internal function finishUpload():void {
        if (!m_decoding || m_handle == 0) return;
        m_decoding = false;
        var id:int = m_context.finishCompressed(m_handle);
        if (id == 0) dispatchEvent(new Event("textureReady"));
        else dispatchEvent(new ErrorEvent(ErrorEvent.ERROR, false, false, Context3D.errorText(id), id));
    }
    override public function dispose():void {
        cancelUpload();
        super.dispose();
    }

    // The level's rectangle of the bitmap's stored pixels (what lies
    // outside it is transparent black) to the level of the face.
    player_internal function uploadBitmap(source:BitmapData, face:uint, miplevel:uint):void {
        if (source == null) PlayerGlue.throwError(TypeError, 2007, "source");
        if (m_handle == 0) return;
        checkPixelsFit();
        if (!live()) return;
        cancelUpload();
        if (face > 5) PlayerGlue.throwError(ArgumentError, 3673);
        checkLevel(miplevel);
        m_context.uploadBitmap(m_handle, source, int(miplevel), int(face));
    }
    // A level past the chain (the level count of the larger side) is
    // refused before the data is looked at; code that does not check mip
    // levels may still name the level count itself.
    private function checkLevel(miplevel:uint):void {
        var count:int = 0;
        while (count < 32 && ((m_width >> count) != 0 || (m_height >> count) != 0)) count++;
        if (miplevel > count || miplevel == count && m_context.checksMipLevels)
            PlayerGlue.throwError(ArgumentError, 3674);
    }
    // Pixels into a compressed texture of code that does not check formats.
    private function checkPixelsFit():void {
        if (compressed && !m_context.checksTextureFormats) PlayerGlue.throwError(ArgumentError, 3675);
    }
    player_internal function uploadBytes(data:ByteArray, byteArrayOffset:uint, face:uint, miplevel:uint):void {
        if (data == null) PlayerGlue.throwError(TypeError, 2007, "data");
        if (m_handle == 0) return;
        checkPixelsFit();
        if (!live()) return;
        cancelUpload();
        if (face > 5) PlayerGlue.throwError(ArgumentError, 3673);
        checkLevel(miplevel);
        if (byteArrayOffset >= data.length) PlayerGlue.throwError(RangeError, 3669);
        var bytes:ByteArray = new ByteArray();
        bytes.writeBytes(data, byteArrayOffset);
        m_context.uploadTexture(m_handle, bytes, int(miplevel), int(face));
    }
}

public final class Texture extends TextureBase {
    public function Texture(context:Context3D, handle:int, width:int, height:int) { super(context, handle, width, height); }
    public function uploadFromBitmapData(source:BitmapData, miplevel:uint = 0):void { uploadBitmap(source, 0, miplevel); }
    public function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, miplevel:uint = 0):void {
        uploadBytes(data, byteArrayOffset, 0, miplevel);
    }
    public function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint, async:Boolean = false):void {
        uploadCompressed(data, byteArrayOffset, async);
    }
}

// Six square faces, each with its levels: 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z.
public final class CubeTexture extends TextureBase {
    public function CubeTexture(context:Context3D, handle:int, size:int) { super(context, handle, size, size); }
    public function uploadFromBitmapData(source:BitmapData, side:uint, miplevel:uint = 0):void {
        uploadBitmap(source, side, miplevel);
    }
    public function uploadFromByteArray(data:ByteArray, byteArrayOffset:uint, side:uint, miplevel:uint = 0):void {
        uploadBytes(data, byteArrayOffset, side, miplevel);
    }
    public function uploadCompressedTextureFromByteArray(data:ByteArray, byteArrayOffset:uint, async:Boolean = false):void {
        uploadCompressed(data, byteArrayOffset, async);
    }
}
}
