/* A native extension for the tests: its context publishes a few functions
 * that answer through the runtime's value functions. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "api/media/QelExtension.h"

static char contextType[64];
static int finalized;

static QNEObject greet(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    const char* name = "nobody";
    uint32_t length = 6;
    char out[256];
    (void)ctx;
    (void)data;
    if (argc > 0 && QNEGetUTF8(argv[0], &length, &name) != QNE_OK) return QNENewUTF8("not a string", 12);
    int n = snprintf(out, sizeof out, "hello, %.*s (%s)", (int)length, name, contextType);
    return QNENewUTF8(out, (uint32_t)n);
}

static QNEObject add(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    int32_t sum = 0, v;
    (void)ctx;
    (void)data;
    for (uint32_t i = 0; i < argc; i++)
        if (QNEGetInt(argv[i], &v) == QNE_OK) sum += v;
    return QNENewInt(sum);
}

/* How many contexts have been finalized so far. */
static QNEObject finalizedCount(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    (void)ctx;
    (void)data;
    (void)argc;
    (void)argv;
    return QNENewInt(finalized);
}

static QNEObject echo(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    (void)ctx;
    (void)data;
    return argc > 0 ? argv[0] : 0;
}

/* A handle no call handed over. */
static QNEObject stray(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    (void)ctx;
    (void)data;
    (void)argc;
    (void)argv;
    return (QNEObject)0x7ff0001;
}

static QNEObject first(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    (void)ctx;
    (void)argc;
    (void)argv;
    return QNENewUTF8((const char*)data, (uint32_t)strlen((const char*)data));
}

static QNEObject count(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    (void)ctx;
    (void)data;
    (void)argv;
    return QNENewInt((int32_t)argc);
}

/* Status events: status(code, level, fromThread) dispatches one, from a
 * thread of its own when asked (joined before the call returns), and
 * answers the dispatch's result; statusBad answers the results for a null
 * code and for a context that was never made. */
struct StatusRequest {
    QNEContext ctx;
    char code[128], level[128];
    int result;
};

static void* statusThread(void* p) {
    struct StatusRequest* r = (struct StatusRequest*)p;
    r->result = QNEDispatchStatusEventAsync(r->ctx, r->code, r->level);
    return NULL;
}

static void copyText(QNEObject v, char* out, size_t size) {
    const char* t = "";
    uint32_t n = 0;
    if (QNEGetUTF8(v, &n, &t) != QNE_OK) n = 0;
    snprintf(out, size, "%.*s", (int)n, t);
}

static QNEObject status(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    struct StatusRequest r;
    int32_t threaded = 0;
    (void)data;
    if (argc < 2) return QNENewInt(-1);
    r.ctx = ctx;
    copyText(argv[0], r.code, sizeof r.code);
    copyText(argv[1], r.level, sizeof r.level);
    if (argc > 2 && QNEGetInt(argv[2], &threaded) == QNE_OK && threaded) {
        pthread_t t;
        if (pthread_create(&t, NULL, statusThread, &r) != 0) return QNENewInt(-1);
        pthread_join(t, NULL);
    } else {
        statusThread(&r);
    }
    return QNENewInt(r.result);
}

static QNEObject statusBad(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    static int notAContext;
    char out[64];
    (void)data;
    (void)argc;
    (void)argv;
    int n = snprintf(out, sizeof out, "%d %d %d", QNEDispatchStatusEventAsync(ctx, NULL, "x"),
                     QNEDispatchStatusEventAsync(ctx, "x", NULL), QNEDispatchStatusEventAsync(&notAContext, "x", "y"));
    return QNENewUTF8(out, (uint32_t)n);
}

/* Byte arrays: reverse(bytes) turns the bytes round in place and answers
 * the length; keep(bytes) holds them past the call's end; bytesBad answers
 * the results of acquiring a string, releasing what is not held, acquiring
 * twice, and acquiring outside a call's thread. */
static void* acquireElsewhere(void* p) {
    QNEByteArray b;
    *(int*)p = QNEAcquireByteArray(0, &b);
    return NULL;
}

static QNEObject reverse(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    QNEByteArray b;
    (void)ctx;
    (void)data;
    if (argc < 1 || QNEAcquireByteArray(argv[0], &b) != QNE_OK) return QNENewInt(-1);
    for (uint32_t i = 0; i < b.length / 2; i++) {
        uint8_t t = b.bytes[i];
        b.bytes[i] = b.bytes[b.length - 1 - i];
        b.bytes[b.length - 1 - i] = t;
    }
    int32_t n = (int32_t)b.length;
    if (QNEReleaseByteArray(argv[0]) != QNE_OK) return QNENewInt(-2);
    return QNENewInt(n);
}

static QNEObject keep(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    QNEByteArray b;
    (void)ctx;
    (void)data;
    return QNENewInt(argc > 0 ? QNEAcquireByteArray(argv[0], &b) : -1);
}

static QNEObject bytesBad(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    QNEByteArray b;
    char out[64];
    int elsewhere = -1;
    pthread_t t;
    (void)ctx;
    (void)data;
    if (argc < 2) return 0;
    int notBytes = QNEAcquireByteArray(argv[1], &b);
    int notHeld = QNEReleaseByteArray(argv[0]);
    int once = QNEAcquireByteArray(argv[0], &b);
    int twice = QNEAcquireByteArray(argv[0], &b);
    QNEReleaseByteArray(argv[0]);
    if (pthread_create(&t, NULL, acquireElsewhere, &elsewhere) == 0) pthread_join(t, NULL);
    int n = snprintf(out, sizeof out, "%d %d %d %d %d", notBytes, notHeld, once, twice, elsewhere);
    return QNENewUTF8(out, (uint32_t)n);
}

/* Bitmaps: paint(bitmap, word) fills every pixel with the stored word and
 * answers "width height alpha stride-at-least-width"; paint of a disposed
 * bitmap or of another value answers the acquire's result. */
static QNEObject paint(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    QNEBitmapData b;
    int32_t word = 0;
    char out[64];
    (void)ctx;
    (void)data;
    if (argc < 2 || QNEGetInt(argv[1], &word) != QNE_OK) return 0;
    int r = QNEAcquireBitmapData(argv[0], &b);
    if (r != QNE_OK) return QNENewInt(r);
    for (uint32_t y = 0; y < b.height; y++)
        for (uint32_t x = 0; x < b.width; x++) b.bits32[y * b.lineStride32 + x] = (uint32_t)word;
    int n = snprintf(out, sizeof out, "%u %u %u %d", b.width, b.height, b.hasAlpha, b.lineStride32 >= b.width);
    QNEReleaseBitmapData(argv[0]);
    return QNENewUTF8(out, (uint32_t)n);
}

static QNEObject holdBitmap(QNEContext ctx, void* data, uint32_t argc, QNEObject argv[]) {
    QNEBitmapData b;
    (void)ctx;
    (void)data;
    return QNENewInt(argc > 0 ? QNEAcquireBitmapData(argv[0], &b) : -1);
}

static const QNENamedFunction functions[] = {
    {"paint", NULL, paint}, {"holdBitmap", NULL, holdBitmap},
    {"reverse", NULL, reverse}, {"keep", NULL, keep}, {"bytesBad", NULL, bytesBad},
    {"status", NULL, status}, {"statusBad", NULL, statusBad},
    {"greet", NULL, greet}, {"add", NULL, add},           {"echo", NULL, echo},   {"stray", NULL, stray},
    {"which", "first", first}, {"which", "second", first}, {"count", NULL, count},
    {"finalized", NULL, finalizedCount},
};

static void contextInitializer(void* extData, const char* ctxType, QNEContext ctx, uint32_t* n,
                               const QNENamedFunction** fns) {
    (void)extData;
    (void)ctx;
    snprintf(contextType, sizeof contextType, "%s", ctxType);
    *n = sizeof functions / sizeof functions[0];
    *fns = functions;
}

static void contextFinalizer(QNEContext ctx) {
    /* Sent while the context goes: never delivered. */
    QNEDispatchStatusEventAsync(ctx, "finalized", "status");
    finalized++;
    fprintf(stderr, "hello extension: context finalized\n");
}

void HelloInitializer(void** extData, QNEContextInitializer* ctxInit, QNEContextFinalizer* ctxFinal) {
    *extData = NULL;
    *ctxInit = contextInitializer;
    *ctxFinal = contextFinalizer;
}

void HelloFinalizer(void* extData) { (void)extData; }
