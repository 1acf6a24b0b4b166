/* A native extension for the tests: its context publishes a few functions
 * that answer through the runtime's value functions. */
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

static const QNENamedFunction functions[] = {
    {"greet", NULL, greet}, {"add", NULL, add},           {"echo", NULL, echo},   {"stray", NULL, stray},
    {"which", "first", first}, {"which", "second", first}, {"count", NULL, count},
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
    (void)ctx;
    finalized++;
    fprintf(stderr, "hello extension: context finalized\n");
}

void HelloInitializer(void** extData, QNEContextInitializer* ctxInit, QNEContextFinalizer* ctxFinal) {
    *extData = NULL;
    *ctxInit = contextInitializer;
    *ctxFinal = contextFinalizer;
}

void HelloFinalizer(void* extData) { (void)extData; }
