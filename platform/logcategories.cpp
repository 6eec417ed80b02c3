/*
 * Defines the logging categories, with QtInfoMsg as the lowest level enabled until a logging rule
 * changes it.
 */
#include "logcategories.h"

Q_LOGGING_CATEGORY(lcJobs, "varotesk.jobs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWindow, "varotesk.window", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOnline, "varotesk.online", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAiTools, "varotesk.aitools", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdater, "varotesk.updater", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "varotesk.platform", QtInfoMsg)
