// The host's entry point; everything else happens in run_main.
#include "main/startup.h"

#ifdef VERSARI_AUTOMATION
int main(int argc, char** argv) {
    auto startup = versari::host::default_startup();
    startup.automation = versari::host::automation_requested(argc, argv);
    versari::host::run_main(startup);
}
#else
int main() { versari::host::run_main(versari::host::default_startup()); }
#endif
