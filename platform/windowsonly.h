#pragma once

namespace Platform {
// The Windows build opened the window to dropped files from unelevated programs and
// released COM here (message filters, DragAcceptFiles, RevokeDragDrop, CoUninitialize).
// On Linux Qt's own drag and drop delivers drops and there is nothing to release.
inline void windowsOnlyNoop() {}
}
