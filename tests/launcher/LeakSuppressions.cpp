// The font library keeps a cache for the life of the process that the leak checker of
// the sanitizer build reports when the form tests end; it is not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
