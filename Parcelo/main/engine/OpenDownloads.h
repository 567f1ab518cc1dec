#pragma once

// Opens the user's Downloads folder in the file manager; nothing when there is no such folder.
// The window's visibility section and the status menu call it.
void openDownloads();
