// The process entry: the command line is ignored, the application is
// started with the launch code NORM.
#include "source/safe/safe_main.h"
#include "vesk/plat_src/machine/harden.h"

int main() {
    // No core file may carry a password or a deciphered record out of the
    // process.
    SYS_HardenProcess();
    SAFE_Main(FCC("NORM"), 0, 0);
    return 0;
}
