/*
 * A lock paired with a record of its last recorded user lets each user learn whether its GL state
 * may have been disturbed. The record outlives the unlock, and the scope class compares it with
 * its own identity before activating the target.
 */
#include "render/gl/GPULock.h"

#include "render/gl/GLApi.h"

namespace coreplayer {

GPUOwnerRecord gpuLockAndRecord(DisplayGPULock& lock, int32_t kind, const void* owner, int32_t expectedKind,
                                const void* expectedOwner)
{
    // Still held on both returns; the caller must pair this with gpuUnlock.
    lock.section.lock();
    GPUOwnerRecord previous{lock.ownerKind, lock.ownerData};
    // With the record at {5, X}, a call of kind 6 expecting {5, X} leaves it at {5, X}.
    if (previous == GPUOwnerRecord{expectedKind, expectedOwner})
        return previous;
    if (kind != kGPUOwnerNoRecord) {
        lock.ownerKind = kind;
        lock.ownerData = const_cast<void*>(owner);
    }
    return previous;
}

GPUOwnerRecord gpuLockAndRecordUnconditionally(DisplayGPULock& lock, int32_t kind, const void* owner)
{
    lock.section.lock();
    GPUOwnerRecord previous{lock.ownerKind, lock.ownerData};
    if (kind != kGPUOwnerNoRecord) {
        lock.ownerKind = kind;
        lock.ownerData = const_cast<void*>(owner);
    }
    return previous;
}

void gpuUnlock(DisplayGPULock& lock) { lock.section.unlock(); }

DisplayGPULockScope::DisplayGPULockScope(GPULockTarget& target, int32_t kind, const void* owner, int32_t expectedKind,
                                         const void* expectedOwner, bool unchangedFlag)
    : target_(target)
{
    // A failed enter still takes the lock and updates the record; only activation is skipped.
    notEntered_ = !target.enter();
    lock_ = target.gpuLock();
    GPUOwnerRecord previous;
    if (lock_) {
        previous = expectedKind == kGPUOwnerNoExpectation
                       ? gpuLockAndRecordUnconditionally(*lock_, kind, owner)
                       : gpuLockAndRecord(*lock_, kind, owner, expectedKind, expectedOwner);
        stateChanged_ = previous == GPUOwnerRecord{kind, owner} ? unchangedFlag : true;
    } else {
        stateChanged_ = true; // nobody can say the state survived
    }
    failed_ = notEntered_ || !target.activate(stateChanged_);
}

DisplayGPULockScope::~DisplayGPULockScope()
{
    // Undone in reverse order, each step only if it succeeded, with deactivation still under the
    // lock.
    if (!failed_)
        target_.deactivate();
    if (lock_)
        gpuUnlock(*lock_);
    if (!notEntered_)
        target_.leave();
}

bool RawTextureSource::bind(int32_t unit, int32_t filter)
{
    gl_.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    const GLint f = filter == 2 ? GL_LINEAR : GL_NEAREST;
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    return true;
}

void RawTextureSource::unbind(int32_t unit)
{
    gl_.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl_.BindTexture(GL_TEXTURE_2D, 0);
}

void setIdentityMatrix(float m[16])
{
    // Multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix.
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace coreplayer
