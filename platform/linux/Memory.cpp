/*
 * Hands free heap memory back to the system under glibc; elsewhere it does nothing.
 */
#include "platform/Memory.h"

#include <malloc.h>

namespace Memory {

void returnFree()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Memory
