// The process entry: the command line is ignored, the application is
// started with the launch code NORM.
#include "source/safe/safe_main.h"

int main() {
    SAFE_Main(FCC("NORM"), 0, 0);
    return 0;
}
