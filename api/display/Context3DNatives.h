// The natives of the script classes of Stage3D contexts (Context3D and its
// programs, buffers and textures): each context and resource is a handle
// the script objects keep; every call forwards to the context's back end.
// Results are 0 or an error id for the script to throw; its class and
// arguments are read with stage3d_errorClass and stage3d_errorArg.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace coreplayer {
// Disposes the contexts that script of `core` left (its player is going).
void closeContext3DsOf(const skarvel::AvmCore* core);
} // namespace coreplayer

// A context of the profile through the host's service: its handle, or 0;
// checks are stage3d_requestChecks' bits of the code that asked for it.
int32_t stage3d_createContext(skarvel::MethodEnv* env, int32_t profile, int32_t checks);
// The texture checks of the running code's content version: bit 0 the
// formats and sizes of compressed textures, bit 1 the mip-level bound.
int32_t stage3d_requestChecks(skarvel::MethodEnv* env);
// The player's message for an error id (the text of an "error" event).
skarvel::String* stage3d_errorText(skarvel::MethodEnv* env, int32_t id);
// Whether configureBackBuffer may take this depth-and-stencil wish: false
// only where the running code follows the application descriptor's setting
// and the descriptor gave the other one.
bool stage3d_depthAndStencilAllowed(skarvel::MethodEnv* env, bool requested);
// Stage3D.requestContext3D's call record (mode and profile as numbers).
void stage3d_recordRequest(skarvel::MethodEnv* env, int32_t mode, int32_t profile);
skarvel::String* stage3d_driverInfo(skarvel::MethodEnv* env, int32_t context);
void stage3d_dispose(skarvel::MethodEnv* env, int32_t context);
int32_t stage3d_configureBackBuffer(skarvel::MethodEnv* env, int32_t context, int32_t width, int32_t height,
                                    int32_t antiAlias, bool depthAndStencil);
int32_t stage3d_clear(skarvel::MethodEnv* env, int32_t context, double r, double g, double b, double a, double depth,
                      uint32_t stencil, uint32_t mask, bool errorChecking);
// kind 1 texture (a: width, b: height, c: format, d: render target), 2 cube
// texture (a: size), 4 program, 5 index buffer (a: count), 6 vertex buffer
// (a: vertices, b: words per vertex): a resource handle above 0, or minus
// the error id.
int32_t stage3d_createResource(skarvel::MethodEnv* env, int32_t context, int32_t kind, int32_t a, int32_t b, int32_t c,
                               bool d, int32_t streamingLevels);
// A resource script disposed, or whose script object the collector took
// (collected: its dispose record says so).
void stage3d_releaseResource(skarvel::MethodEnv* env, int32_t context, int32_t resource, bool collected);
// The collections of the player's heap so far.
double stage3d_collections(skarvel::MethodEnv* env);
int32_t stage3d_uploadProgram(skarvel::MethodEnv* env, int32_t context, int32_t program, skarvel::ScriptObject* vertex,
                              skarvel::ScriptObject* fragment);
// Vertices: little-endian floats, or doubles (a vector's values); indices:
// little-endian 32-bit values (a vector's); texture levels: BGRA rows.
int32_t stage3d_uploadVertices(skarvel::MethodEnv* env, int32_t context, int32_t buffer, skarvel::ScriptObject* data,
                               int32_t start, int32_t count, bool doubles);
int32_t stage3d_uploadIndices(skarvel::MethodEnv* env, int32_t context, int32_t buffer, skarvel::ScriptObject* data,
                              int32_t start, int32_t count, bool shorts);
int32_t stage3d_uploadTexture(skarvel::MethodEnv* env, int32_t context, int32_t texture, skarvel::ScriptObject* data,
                              int32_t level, int32_t face);
// The stored (premultiplied) pixels of a BitmapData to a level of the
// texture (of the face): its level-sized rectangle, transparent black
// where the bitmap is smaller. ArgumentError 2015 for a disposed bitmap.
int32_t stage3d_uploadBitmap(skarvel::MethodEnv* env, int32_t context, int32_t texture, skarvel::ScriptObject* source,
                             int32_t level, int32_t face);
// Compressed texture containers at the offset of the bytes: the whole
// container's length after the checks of its header (the negative error
// id when they fail), and the upload of one into a texture.
int32_t stage3d_compressedLength(skarvel::MethodEnv* env, skarvel::ScriptObject* data, int32_t offset);
int32_t stage3d_uploadCompressed(skarvel::MethodEnv* env, int32_t context, int32_t texture, skarvel::ScriptObject* data,
                                 int32_t offset);
// The asynchronous upload: the container's length bytes at the offset are
// copied and decoded on a thread of their own; the finish (the next frame)
// waits for the thread when it has not ended and uploads the levels (0, or
// the error id of the upload); cancel drops the decoding.
int32_t stage3d_decodeCompressed(skarvel::MethodEnv* env, int32_t context, int32_t texture, skarvel::ScriptObject* data,
                                 int32_t offset, int32_t length);
int32_t stage3d_finishCompressed(skarvel::MethodEnv* env, int32_t context, int32_t texture);
void stage3d_cancelCompressed(skarvel::MethodEnv* env, int32_t context, int32_t texture);
int32_t stage3d_setProgram(skarvel::MethodEnv* env, int32_t context, int32_t program);
int32_t stage3d_setVertexStream(skarvel::MethodEnv* env, int32_t context, int32_t index, int32_t buffer,
                                int32_t offset, int32_t format);
int32_t stage3d_setTexture(skarvel::MethodEnv* env, int32_t context, int32_t sampler, int32_t texture);
// Constants: little-endian floats, or doubles (a vector's values), four per
// register.
int32_t stage3d_setConstants(skarvel::MethodEnv* env, int32_t context, int32_t stage, int32_t first,
                             skarvel::ScriptObject* data, int32_t registers, bool doubles);
// what: 0 blend factors, 1 colour mask, 2 depth test, 3 culling, 4 scissor
// (x, y, width, height), 5 stencil reference (value, read mask, write
// mask); the script's tables of names give the numbers.
void stage3d_setState(skarvel::MethodEnv* env, int32_t context, int32_t what, int32_t a, int32_t b, int32_t c,
                      int32_t d);
void stage3d_setStencilActions(skarvel::MethodEnv* env, int32_t context, int32_t face, int32_t compare,
                               int32_t bothPass, int32_t depthFail, int32_t depthPassStencilFail);
// texture 0: the back buffer.
void stage3d_setRenderTarget(skarvel::MethodEnv* env, int32_t context, int32_t texture, bool depthAndStencil,
                             int32_t antiAlias, int32_t face);
int32_t stage3d_drawTriangles(skarvel::MethodEnv* env, int32_t context, int32_t indices, int32_t first,
                              int32_t triangles, bool errorChecking);
int32_t stage3d_present(skarvel::MethodEnv* env, int32_t context, bool errorChecking);
// The Stage3D of slot `slot` holds the context at x, y (stage pixels),
// shown or not: where the stage draws its presented frames.
void stage3d_place(skarvel::MethodEnv* env, int32_t context, int32_t slot, double x, double y, bool visible);
// The back buffer into the stored pixels of the BitmapData `into` (over
// the smaller of the two sizes), each alpha raised to its largest colour
// byte so the words are valid premultiplied colour: the width read, 0 when
// nothing was read, or minus the error id.
int32_t stage3d_readBack(skarvel::MethodEnv* env, int32_t context, skarvel::ScriptObject* into);
// 0 Error, 1 RangeError, 2 ArgumentError.
int32_t stage3d_errorClass(skarvel::MethodEnv* env);
skarvel::String* stage3d_errorArg(skarvel::MethodEnv* env, int32_t index);
