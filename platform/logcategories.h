#pragma once

#include <QLoggingCategory>

// One logging category per area. Debug lines are quiet by default, as the debug
// stream is on Windows without a debugger; QT_LOGGING_RULES="varotesk.*.debug=true"
// shows them. Warnings stay visible.
Q_DECLARE_LOGGING_CATEGORY(lcJobs)     // "varotesk.jobs": job worker, import, estimate, tiles
Q_DECLARE_LOGGING_CATEGORY(lcWindow)   // "varotesk.window": main window
Q_DECLARE_LOGGING_CATEGORY(lcOnline)   // "varotesk.online": HTTP client, user service, QR login
Q_DECLARE_LOGGING_CATEGORY(lcAiTools)  // "varotesk.aitools": text-to-image, picture-with-words
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)  // "varotesk.updater": Tolbrin
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "varotesk.platform": stand-ins for the system
