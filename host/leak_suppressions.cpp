// velmidi play loads GStreamer, and GLib keeps blocks it allocates when it
// is loaded until the process ends. Those are not ours: a build with the
// leak checker is told to pass over allocations made inside GLib. Without
// the checker nobody calls this.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n";
}

// The list of suppressions used would follow the player's last line on every run.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
