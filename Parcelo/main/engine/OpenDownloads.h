#pragma once

// Opens the user's Downloads folder in the file manager; nothing when there is no such folder.
// false when the desktop had nothing to open it with. The window's visibility section and the
// status menu call it (through the AirDrop state, which says so in its note).
bool openDownloads();
