#pragma once

// Keeps the screen from blanking or locking while a video plays.
// acquire() and release() are idempotent: acquiring a held lock or releasing a free one
// does nothing. They never block and never fail visibly (a platform without the facility
// simply keeps no lock). UI thread only.
class AwakeLock
{
public:
    virtual ~AwakeLock() = default;

    virtual void acquire() = 0;
    virtual void release() = 0;
    // True between acquire() and release(), whatever the platform made of the request.
    virtual bool held() const = 0;
};
