#include "engine/Semaphore.h"

#include <cerrno>

namespace kestra
{
Semaphore::Semaphore (unsigned int initialCount) noexcept
{
    sem_init (&semaphore, 0, initialCount);
}

Semaphore::~Semaphore()
{
    sem_destroy (&semaphore);
}

void Semaphore::post() noexcept
{
    sem_post (&semaphore);
}

void Semaphore::wait() noexcept
{
    // A signal handler interrupting the sleep is no post: sleep again.
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}
} // namespace kestra
