// Advice to the operating system on how a large block of memory will be used,
// so that it hands the block out in fewer, cheaper steps. Advice only: a
// system that refuses it or does not know it leaves the memory as it was, and
// the block's contents are never changed.
#pragma once

#include <cstddef>

// Asks for the system's large pages under Block: a block of tens of megabytes
// otherwise spends a good part of its first use in the system handing it out a
// few kilobytes at a time.
void PreferLargePages(void* Block, size_t Bytes);

// Has the system hand out the pages under a fresh Block in one call rather than
// one fault at a time, which on a virtual machine costs several times as much.
void Prefault(void* Block, size_t Bytes);
