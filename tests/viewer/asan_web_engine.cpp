// Qt WebEngine's own library frees some objects with a size that differs from
// the one they were made with, which AddressSanitizer reports and stops on.
// Its suppression files cannot name that check, so the check is off only in
// the processes that host the web engine: this test program and the viewer's
// executable. Every other process of a sanitizer run keeps it.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
