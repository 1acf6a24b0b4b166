/* The C interface between the runtime and a native extension's code.
 *
 * An extension ships, beside its descriptor and library movie, a shared
 * library in its platform folder of the application bundle:
 *   META-INF/QEL/extensions/<id>/META-INF/QNE/<platform>/<nativeLibrary>
 * The runtime opens it only from there, and only when the descriptor names
 * it by a plain file name ending in ".so", the file is a regular file inside
 * the extension's folder (no link leads out) and no one but its owner may
 * write it. The initializer and finalizer the descriptor names are the
 * library's exported functions of those names (prefixed by the extension id
 * and "_" when the bundle's Info.plist sets CTHideQneSymbols).
 *
 * A value handle is the script value itself: null, undefined, booleans and
 * integers pass by value, every other value is valid only while the call
 * that handed it over runs. QNE* functions are answered by the runtime; all
 * but QNEDispatchStatusEventAsync only on the thread of the running call.
 */
#ifndef QEL_EXTENSION_H
#define QEL_EXTENSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* QNEContext;
typedef uintptr_t QNEObject;

typedef QNEObject (*QNEFunction)(QNEContext ctx, void* functionData, uint32_t argc, QNEObject argv[]);

typedef struct QNENamedFunction {
    const char* name; /* UTF-8 */
    void* functionData;
    QNEFunction function;
} QNENamedFunction;

typedef void (*QNEContextInitializer)(void* extData, const char* ctxType, QNEContext ctx, uint32_t* numFunctionsToSet,
                                      const QNENamedFunction** functionsToSet);
typedef void (*QNEContextFinalizer)(QNEContext ctx);
typedef void (*QNEInitializer)(void** extDataToSet, QNEContextInitializer* ctxInitializerToSet,
                               QNEContextFinalizer* ctxFinalizerToSet);
typedef void (*QNEFinalizer)(void* extData);

/* Results of the runtime's functions. */
enum { QNE_OK = 0, QNE_TYPE_MISMATCH = 1, QNE_NO_CALL = 2, QNE_INVALID_ARGUMENT = 3 };

/* An integer (a number outside the integer range is kept as a number). */
QNEObject QNENewInt(int32_t value);
int QNEGetInt(QNEObject value, int32_t* out);
/* A string from UTF-8 text; 0 outside a call. */
QNEObject QNENewUTF8(const char* text, uint32_t length);
/* The UTF-8 text of a string, valid until the call returns. */
int QNEGetUTF8(QNEObject value, uint32_t* length, const char** text);

/* The bytes of a ByteArray handed over in the running call, to read and
 * write in place (its length stays). They are valid until released; every
 * byte array must be released before the call returns, or the call fails
 * with IllegalOperationError 3503 (and the arrays are let go).
 * QNE_TYPE_MISMATCH for a value that is no ByteArray of the call,
 * QNE_INVALID_ARGUMENT for one already held or not held. */
typedef struct QNEByteArray {
    uint32_t length;
    uint8_t* bytes; /* null when the length is 0 */
} QNEByteArray;
int QNEAcquireByteArray(QNEObject value, QNEByteArray* out);
int QNEReleaseByteArray(QNEObject value);

/* The pixels of a BitmapData handed over in the running call: rows of
 * 32-bit words 0xAARRGGBB, colour multiplied by alpha, lineStride32 words
 * apart. The same rule as for byte arrays: release before the call returns
 * (or 3503); what is shown of the bitmap is redrawn on release.
 * QNE_INVALID_ARGUMENT also for a disposed bitmap. */
typedef struct QNEBitmapData {
    uint32_t width, height;
    uint32_t hasAlpha;        /* 0 for an opaque bitmap */
    uint32_t isPremultiplied; /* always 1 */
    uint32_t lineStride32;
    uint32_t* bits32;
} QNEBitmapData;
int QNEAcquireBitmapData(QNEObject value, QNEBitmapData* out);
int QNEReleaseBitmapData(QNEObject value);

/* A StatusEvent "status" with this code and level (UTF-8, copied) for the
 * context's ExtensionContext, from any thread, at any time: it is
 * dispatched on the player's thread, after the running script, in the order
 * of the calls. QNE_INVALID_ARGUMENT for a null text or a context that is
 * not live (never created, or disposed); an event still waiting when its
 * context is disposed is dropped. */
int QNEDispatchStatusEventAsync(QNEContext ctx, const char* code, const char* level);

#ifdef __cplusplus
}
#endif

#endif
