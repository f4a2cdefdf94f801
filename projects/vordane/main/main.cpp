/*
 * Passes the command line to vordane::RunProgram, whose result becomes the exit status.
 */
#include "projects/vordane/main/StartUp.h"

int main(int argc, char** argv)
{
    return vordane::RunProgram(argc, argv);
}
