#pragma once

namespace zentrova {

// The C library allocator's settings for a process that runs for months: its defaults suit short
// programs and leave freed memory stranded in the heap. Call at the very start, before the
// QGuiApplication and any thread exist. Does nothing where the allocator is not glibc's. (The
// periodic return of free heap pages is HeapTrim's job, once the window shows.)
void applyAllocatorSettings();

} // namespace zentrova
