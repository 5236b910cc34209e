// Linked into the program and the test executables of the sanitizer build only: two hooks
// that make LeakSanitizer's check at exit about our records alone.
//
// Shared libraries are never unloaded. A library opened and closed at run time (the GL
// driver) takes the memory its globals pointed to out of the check's view, and that memory
// would then be reported as lost with frames that have no library name to suppress by.
//
// A process ending on the fatal path is not checked: a fatal error ends the process where it
// stands, with whatever it had allocated, and frees nothing on purpose.

#include <dlfcn.h>

#include "kri/message.h"

extern "C" int dlclose(void *)
{
    return 0;
}

// Asked by LeakSanitizer when its check at exit starts.
extern "C" int __lsan_is_turned_off()
{
    return IsExitingWithError() ? 1 : 0;
}
