// This program scans and loads every GStreamer plug-in of the system into
// itself, and some of them keep allocations they never free (font and
// device-driver libraries, GLib's own caches). Their leaks are not ours:
// the leak checker is told to pass over allocations made in those libraries.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:OpenNI2\n";
}
