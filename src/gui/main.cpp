/*
 * Passes the command line to ostrelMain and returns its exit code.
 */
#include "startup.h"

int main(int argc, char** argv)
{
    return ostrelMain(argc, argv);
}
