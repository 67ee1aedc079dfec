// Inside the socket library: what its calls share.
#pragma once

namespace pctcp {

// Makes sure the kernel is present before a library call goes to it. Without a kernel it
// writes "PC/TCP resident module is not loaded; aborting program..." and ends with 255.
void RequireKernel();

}  // namespace pctcp
