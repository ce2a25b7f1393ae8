/* Linked into every program of the sanitizer build: shared libraries stay loaded until the
 * program exits. The GL driver that a window's context loads (Mesa's llvmpipe) keeps memory
 * through its own static data; when the context's library unloads the driver, the leak checker
 * at exit can no longer see those pointers nor name the module they came from, and reports the
 * driver's memory as our leak. Defined in the executable, this dlclose comes first in the lookup
 * order, before the sanitizer's and the C library's, for every library that calls it. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
