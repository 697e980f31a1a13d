#pragma once
// The main thread's heap on transparent huge pages. Where the first touch of each page traps
// into the kernel (and, in a virtual machine, into the host), the hundreds of small pages a
// window's widgets fill while it is built cost milliseconds; a huge page costs about what a few
// small ones do. Called first in main(), while no other thread runs: the heap then grows into a
// span of 8 MiB that the kernel is asked to back with huge pages (it may decline; nothing else
// changes). Freed memory stays with the process up to twice that span instead of going back.

// Whether the heap is glibc's (not a sanitizer's) and pages are 4 KiB (huge pages then 2 MiB).
bool heapCanBePlaced();

// True when the span was made and the kernel asked; false where the heap cannot be placed or the
// kernel has no huge pages to ask for.
bool placeHeapOnHugePages();
