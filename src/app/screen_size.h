// What the client keeps of the screen's size: LastRow and Columns, the tab stops, and the
// window-size change while connected.
#pragma once

// LastRow and Columns of the running SessionConfig from the BIOS data area, measured with the
// shift status line off (the bottom row counted), whatever its setting.
void MeasureScreen();
// TabStops of Columns bytes, a stop at every eighth column index from 8 on. False when there
// is no memory for them.
bool AllocateTabStops();
void FreeTabStops();
// After the screen took the window's new size: measured again, the scroll region and the tab
// stops as for a new screen, the prompt line blank, and the host told when it agreed to hear.
void AdoptScreenSize();
