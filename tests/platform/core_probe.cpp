// A program on the core platform library alone, linked with every library of its link line
// kept, so that ldd shows all that the library brings along.
#include "platform/Home.h"

int main()
{
    return Home::environment().isEmpty() ? 1 : 0;
}
