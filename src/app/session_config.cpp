/*
 * Defines the settings record: all zero at first except ScrollbackLines.
 */
#include "app/session_config.h"

SessionConfig sessionConfig;
