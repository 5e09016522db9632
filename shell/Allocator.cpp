// The settings of the program's allocator (jemalloc), read by it before main.
//
// One arena for every thread: the program's work is on one thread, and a thread that needs an
// arena of its own when the system has no memory for it ends jemalloc in a crash without a word.
// With the one arena it made at start, such a thread gets memory or a null answer, which new turns
// into std::bad_alloc and the run into a named error.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "narenas:1";
}
