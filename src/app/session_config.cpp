#include "app/session_config.h"

SessionConfig sessionConfig;
uint8_t* TabStops = nullptr;
