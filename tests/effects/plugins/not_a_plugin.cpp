// A shared object with no plug-in entry point.
extern "C" __attribute__((visibility("default"))) int not_a_plugin_answer() { return 42; }
