// The state of the top layer, and the links it hands the layers below it.
#pragma once

// Hands the terminal and the keyboard translation the settings they read and the calls they
// make upward (the status reports to the host, the session log).
void LinkLowerLayers();
