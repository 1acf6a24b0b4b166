// Matrix3D: the native 4x4 float matrix of the script class, in rawData
// order (element i: row i mod 4, column i div 4 of the column-vector form),
// which is the row-vector Matrix4x4 the raster code uses, element for
// element. The script half keeps the owner and does the argument checks.
#pragma once

#include "player/PlayerNatives.h"

#include "render/raster/Matrix4x4.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"

#include <cstdint>

namespace coreplayer {

class Matrix3DClass : public skarvel::ClassClosure {
public:
    explicit Matrix3DClass(skarvel::VTable* cvtable);
};

class Matrix3DObject : public skarvel::ScriptObject {
public:
    Matrix3DObject(skarvel::VTable* ivtable, skarvel::ScriptObject* delegate);
    Matrix3DObjectSlots m_slots_Matrix3DObject;

    Matrix4x4 matrix;

    // ---- Natives -----------------------------------------------------------
    // Out-of-range indices read 0 and write nothing.
    double element(int32_t i);
    void setElement(int32_t i, double value);
    void copyMatrix(Matrix3DObject* from);
    void multiplyBy(Matrix3DObject* other, bool append);
    void translateBy(double x, double y, double z, bool append);
    void scaleBy(double x, double y, double z, bool append);
    void rotateBy(double degrees, double ax, double ay, double az, bool pivot, double px, double py, double pz,
                  bool append);
    bool invertMatrix();
    void setIdentity();
    void transposeMatrix();
    double get_det();
    double mapComponent(double x, double y, double z, int32_t k, bool delta);
    bool split(int32_t style);
    double part(int32_t i);
    int32_t build(int32_t style, double tx, double ty, double tz, double qx, double qy, double qz, double qw,
                  double sx, double sy, double sz);
    bool aim(double px, double py, double pz, double ax, double ay, double az, double ux, double uy, double uz);
    void blend(Matrix3DObject* from, Matrix3DObject* to, double percent);

private:
    // Translation, rotation and scale of the last split, four each.
    float parts_[12] = {};
};

class SObject;

// hitTestPoint of an object that is or lies in a 3D object: the shapes in
// the planes of the 3D objects, or the box of the projected bounds (x, y
// stage pixels).
bool hitTestPoint3D(SObject& node, double x, double y, bool shapeFlag);

// The matrix of a rotation by degrees about the axis (normalised; a zero
// axis is used as it is), for row vectors.
void rotationMatrix(Matrix4x4& out, double degrees, double ax, double ay, double az);

} // namespace coreplayer

// The SWF version of the running code's movie (Transform's version rules).
int32_t geom_runningSwfVersion(skarvel::MethodEnv* env);
