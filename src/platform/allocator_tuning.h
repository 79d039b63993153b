#pragma once

// Makes the C allocator hand freed memory back to the system soon after it is freed. Call
// once, first thing in main, before any thread starts.
void tuneAllocator();
