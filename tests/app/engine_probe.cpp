// A program on the app's engine alone; see the engine_links_no_widgets test.
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Sender.h"

int main()
{
    return AirDropState::shared().checks().isEmpty() && Sender::shared().history().isEmpty() ? 0 : 1;
}
