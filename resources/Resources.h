// The package's resources: the palette bitmaps of the components ("TSQLSERVER", "TROWFEED",
// "TSQLUPDATE") and the stored forms of the design-time dialogs, named after the dialogs'
// classes. They are built into the library and found with host::FindResource once
// registered.
#pragma once

namespace rowfeed {

// Registers every resource of the package; calls after the first do nothing.
void RegisterRowfeedResources();

}  // namespace rowfeed
