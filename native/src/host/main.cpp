/*
 * Starts the program by calling the host's run function without arguments.
 */
#include "app.h"

int main() { frerin::host::run(); }
