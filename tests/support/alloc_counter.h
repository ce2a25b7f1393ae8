// Heap allocations of the whole test program, counted. Linking stk_test_support and calling
// allocation_count() replaces the global allocation functions (plain, array and nothrow new,
// every delete) with counting ones over malloc/free: a program that uses it defines no
// allocation functions of its own, since only one object per program may replace them.
#pragma once

// Calls to any form of operator new so far (each array new counts once).
long allocation_count();
