// STUB: replaced by the label transfer.
#include "ldistr.h"
void Ldistr::specificrates() {}
void Ldistr::labeltransfer() { pentosetransfer(); }
