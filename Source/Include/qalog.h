// The host's logging library: the logger shared by the host and its plug-ins.
#pragma once

#include <log4cplus/logger.h>

// A fresh handle to the host's shared logger.
log4cplus::Logger CommonLogger();
