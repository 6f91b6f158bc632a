// The host's entry point; everything else happens in run_main.
#include "main/startup.h"

int main() { versari::host::run_main(versari::host::default_startup()); }
