// The sanitizers' settings of every program of a sanitized build (TARNWELL_SANITIZE), read by
// their run-time before main. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS still override them.

extern "C" {

// The crash reporter installs its own handlers for fatal signals (its tests raise them on purpose);
// ASan's stay where it does not. A test preloads a library that stops the program at a chosen
// point, so the run-time cannot be the first library loaded.
const char* __asan_default_options()
{
    return "halt_on_error=1:detect_leaks=1:allow_user_segv_handler=1:verify_asan_link_order=0:"
           "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1";
}

const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

// Memory the system's libraries keep for the life of the process and never free: not ours to mend.
const char* __lsan_default_suppressions()
{
    return "";
}
}
