// What the stand-in's own test plug-in does, chosen by its first input (a
// double scalar holding one of these numbers).
#pragma once

namespace testplugin {

// The host function the plug-in calls by name in the Call* modes.
constexpr const char* kHostFunction = "testplugin_host";
constexpr const char* kMissingFunction = "testplugin_no_such_function";

enum Mode {
    kEcho = 0,             // output: input 1 doubled, same shape
    kLeave = 1,            // input 1 = [d, s, b]: leaves d dense, s sparse arrays, b blocks; output 1
    kRaise = 2,            // sets an output, leaves an array and a block, then raises testplugin:raised
    kCallHost = 3,         // output: the host function's result for inputs 1.. (all of them)
    kCallHostDestroy = 4,  // calls the host function, destroys its result; output: its first value
    kCallMissing = 5,      // calls a host function nobody registered
    kThrow = 6,            // lets a std::runtime_error escape
    kGuardedCall = 7,      // holds an array and a block in a guard, catches std::exception, calls the host function
    kDestroyTwice = 8,
    kDestroyInput = 9,     // destroys input 1
    kFreeGarbage = 10,     // mxFree on a stack address
    kFreeTwice = 11,
    kAllocate = 12,        // five allocations, all but the output released
    kSparse = 13,          // input 1 = [n, capacity]: n x n diagonal with values 1..n
    kReturnInput = 14,     // puts input 1 itself in the output slot
    kDestroyField = 15,    // destroys field 0 of input 1
    kGuardedCount = 16,    // output: how many times the guard destructor ran in kGuardedCall so far
    kCallOnTemporary = 17, // calls the host function on a temporary of its own, destroys result and temporary
};

}  // namespace testplugin
