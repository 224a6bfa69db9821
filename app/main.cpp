#include "app/runner/runner.h"

int main(int argc, char** argv) { return citydrive::runMain(argc, argv); }
