// A small shared object for the library-loading tests.
extern "C" int QvTestAnswer() { return 42; }
extern "C" int QvTestCounter() {
    static int calls = 0;  // survives only while the library stays loaded
    return ++calls;
}
